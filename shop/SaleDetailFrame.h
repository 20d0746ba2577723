#pragma once

#include <QFrame>

class DataGrid;
class QLabel;
class SaleLinesModel;

/** The lines of one saved sale under a header of customer and sale date, as the sales list shows them; read only. */
class TfrmSaleDetail : public QFrame
{
    Q_OBJECT
public:
    explicit TfrmSaleDetail(QWidget* parent = nullptr);

    /// Loads the lines of sale `sId`; `recCount` gets their number. False when they could not be read.
    bool EditState(const QString& sId, int& recCount);

    QLabel* customerLabel() const { return lblCustom; }
    QLabel* saleDateLabel() const { return lblSaleDate; }
    DataGrid* grid() const { return m_grid; }
    SaleLinesModel* lines() const { return m_lines; }

private:
    QLabel* lblCustom = nullptr;
    QLabel* lblSaleDate = nullptr;
    DataGrid* m_grid = nullptr;
    SaleLinesModel* m_lines = nullptr;
};
