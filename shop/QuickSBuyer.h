#pragma once

#include "shop/QuickPick.h"

class QuickProvidersModel;

/**
 * "快速选择供应商": picks a provider by typing part of its number or of its name's pinyin initials; Enter or a
 * double click in the list takes the current row, Escape cancels.
 */
class TFQuickSBuyer : public QuickPickForm
{
    Q_OBJECT
public:
    explicit TFQuickSBuyer(QWidget* owner = nullptr);
    ~TFQuickSBuyer() override;

    QuickProvidersModel* model() const { return m_model; }

protected:
    void applyFilter(const QString& text) override;
    /// The GProviderID of a row of the matches.
    int idAt(int row) const override;

private:
    QuickProvidersModel* m_model = nullptr;
};
