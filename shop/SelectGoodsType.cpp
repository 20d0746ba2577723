/*
 * Shows the goods type tree, built and fully expanded in the constructor, and reports the type
 * picked in it. A double click goes to chooseCurrent, which closes the window with mrOk only when
 * selectedId gives a type.
 */
#include "shop/SelectGoodsType.h"

#include "platform/DbTreeView.h"
#include "shop/GoodsTypeTree.h"
#include "shop/ShopContext.h"
#include "shop/logic/GoodsTypes.h"

#include <QVBoxLayout>

TFSelectGoodsType::TFSelectGoodsType(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSelectGoodsType"));
    setWindowTitle(QStringLiteral("请选择商品类别"));
    m_tree = GoodsTypeTree::make(this);
    GoodsTypeTree::rebuild(m_tree);
    m_tree->expandAll();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { chooseCurrent(); });
    resize(300, 400);
}

int TFSelectGoodsType::selectedId() const
{
    const int id = m_tree->currentId();
    // The root is no type, so it becomes -1, which chooseCurrent refuses.
    return id == GoodsTypes::kRootId ? -1 : id;
}

QString TFSelectGoodsType::selectedName() const
{
    return m_tree->table().text(selectedId());
}

void TFSelectGoodsType::chooseCurrent()
{
    if (selectedId() < 0) {
        Msg::warning(QStringLiteral("请选择商品类别！"));
        return;
    }
    setModalResult(mrOk);
}
