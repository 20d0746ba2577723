#pragma once

#include "shop/QuickPick.h"

class QuickCustomersModel;

/**
 * "快速选择客户": picks a customer by typing part of his name's or company's pinyin initials or of his customer
 * number; Enter or a double click in the list takes the current row.
 */
class TFQuickSCustom : public QuickPickForm
{
    Q_OBJECT
public:
    explicit TFQuickSCustom(QWidget* owner = nullptr);
    ~TFQuickSCustom() override;

    QuickCustomersModel* model() const { return m_model; }

protected:
    void applyFilter(const QString& text) override;
    /// The CUSTOMID of a row of the matches.
    int idAt(int row) const override;

private:
    QuickCustomersModel* m_model = nullptr;
};
