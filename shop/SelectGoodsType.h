#pragma once

#include "platform/FormBase.h"

class DbTreeView;

/** "请选择商品类别": the goods type tree, closed with OK by a double click on a type. */
class TFSelectGoodsType : public FormBase
{
    Q_OBJECT
public:
    explicit TFSelectGoodsType(QWidget* owner = nullptr);

    DbTreeView* tree() const { return m_tree; }
    /// The type chosen, -1 when none.
    int selectedId() const;
    QString selectedName() const;
    /// The double click: OK on a type, "请选择商品类别！" on the root or nothing.
    void chooseCurrent();

private:
    DbTreeView* m_tree = nullptr;
};
