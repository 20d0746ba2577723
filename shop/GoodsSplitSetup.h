#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class PagedQueryModel;
class QAction;
class QMenu;

/**
 * "商品拆分与设置": the pairs of a large-unit and a small-unit goods item, and the split of large units into small
 * ones. Closes with OK when at least one split succeeded while it was open.
 */
class TFGoodsSplitSetup : public FormBase
{
    Q_OBJECT
public:
    explicit TFGoodsSplitSetup(QWidget* owner = nullptr);
    ~TFGoodsSplitSetup() override;

    /// "拆分": asks for the quantity, then splits it.
    void splitClick();
    /// The split of the current pair with the quantity as typed (the input box's answer); true when it was written.
    bool splitTyped(const QString& typed);
    void addClick();
    void deleteClick();

    DataGrid* grid() const { return m_grid; }
    PagedQueryModel* model() const { return m_model; }
    bool FSplited = false;

protected:
    int closeResult() const override { return FSplited ? mrOk : mrCancel; }
    void showEvent(QShowEvent* event) override;

private:
    void reload();

    DataGrid* m_grid = nullptr;
    PagedQueryModel* m_model = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_split = nullptr;
    QAction* m_delete = nullptr;
};

extern QPointer<TFGoodsSplitSetup> FGoodsSplitSetup;
