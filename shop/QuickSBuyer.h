#pragma once

#include "platform/FormBase.h"

class QLabel;
class QLineEdit;
class QTableView;
class QuickProvidersModel;

/**
 * "快速选择供应商": picks a provider by typing part of its number or of its name's pinyin initials; Enter or a
 * double click in the list takes the current row, Escape cancels.
 */
class TFQuickSBuyer : public FormBase
{
    Q_OBJECT
public:
    explicit TFQuickSBuyer(QWidget* owner = nullptr);
    ~TFQuickSBuyer() override;

    /// The GProviderID of the current match, -1 when there is none.
    int GetSelectID() const;
    /// The box's text changed: the matches are those containing it.
    void filterChanged(const QString& text);

    QuickProvidersModel* model() const { return m_model; }
    QTableView* grid() const { return m_grid; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCount();
    void choose();

    QuickProvidersModel* m_model = nullptr;
    QLineEdit* edtPY = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* lblCount = nullptr;
};
