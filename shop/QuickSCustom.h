#pragma once

#include "platform/FormBase.h"

class QLabel;
class QLineEdit;
class QTableView;
class QuickCustomersModel;

/**
 * "快速选择客户": picks a customer by typing part of his name's or company's pinyin initials or of his customer
 * number; Enter or a double click in the list takes the current row.
 */
class TFQuickSCustom : public FormBase
{
    Q_OBJECT
public:
    explicit TFQuickSCustom(QWidget* owner = nullptr);
    ~TFQuickSCustom() override;

    /// The CUSTOMID of the current match, -1 when there is none.
    int GetSelectID() const;
    /// The search box's text changed: the matches are those containing it.
    void filterChanged(const QString& text);

    QuickCustomersModel* model() const { return m_model; }
    QTableView* grid() const { return m_grid; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCount();
    void choose();

    QuickCustomersModel* m_model = nullptr;
    QLineEdit* edtPY = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* lblCount = nullptr;
};
