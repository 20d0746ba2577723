#pragma once

#include "messaging/logic/ScreenNumbers.h"
#include "platform/FormBase.h"

#include <QPointer>

class QTableWidget;

/** "请选择要拨打的电话号码": the numbers captured from another program, one to pick with a double click or Enter. */
class TFSelectCallNo : public FormBase
{
    Q_OBJECT
public:
    explicit TFSelectCallNo(QWidget* owner = nullptr);
    ~TFSelectCallNo() override;

    /// Appends the rows whose number is not listed yet, then selects the first row.
    void fill(const QList<CapturedNumber>& rows);
    QList<CapturedNumber> rows() const { return m_rows; }
    /// The row chosen (the grid's current row); empty when none.
    CapturedNumber chosen() const;

    QTableWidget* grid = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<CapturedNumber> m_rows;
};

extern QPointer<TFSelectCallNo> FSelectCallNo;
