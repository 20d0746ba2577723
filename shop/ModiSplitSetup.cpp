/*
 * Defines how many small goods items one large item can be split into. Two like-built groups,
 * m_big and m_small, each hold the chosen item's id and the boxes that show it. chooseGoods opens
 * the goods library, which hands its pick back through SetGoodsLibId, and loadGoods reads that
 * item into the group. saveClick uses the two ids and the number, lets GoodsSplit check them and
 * stores the pair.
 */
#include "shop/ModiSplitSetup.h"

#include "platform/NumberEdit.h"
#include "platform/logic/Database.h"
#include "shop/ManGoodsLib.h"
#include "shop/ShopContext.h"
#include "shop/logic/GoodsSplit.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFModiSplitSetup> FModiSplitSetup;

using namespace ShopContext;

TFModiSplitSetup::TFModiSplitSetup(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFModiSplitSetup"));
    setWindowTitle(QStringLiteral("大件商品拆分小件商品设置"));
    FModiSplitSetup = this;
    auto* groups = new QHBoxLayout;
    // makeGroup fills in the box pointers of the group it is given, so both calls must be made
    // before loadGoods can show anything.
    groups->addWidget(makeGroup(m_big, QStringLiteral("大件商品"), "Big", true));
    groups->addWidget(makeGroup(m_small, QStringLiteral("小件商品"), "Small", false));
    edtSplitNum = new NumberEdit(this);
    edtSplitNum->setObjectName(QStringLiteral("edtSplitNum"));
    auto* amount = new QHBoxLayout;
    amount->addWidget(new QLabel(QStringLiteral("每一大件商品可拆分成的小件商品的数量："), this));
    amount->addWidget(edtSplitNum);
    auto* save = new QPushButton(QStringLiteral("保存(&S)"), this);
    save->setObjectName(QStringLiteral("BB_Save"));
    auto* close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    for (QPushButton* b : {save, close})
        b->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &TFModiSplitSetup::saveClick);
    // The local variable `close` hides the method of that name, hence the explicit this->.
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("小提示：请点击货号栏旁边的...选择商品。"), this));
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(amount);
    layout->addLayout(buttons);
}

TFModiSplitSetup::~TFModiSplitSetup()
{
    // Leaves the global pointer alone when it already names a later window.
    if (FModiSplitSetup == this)
        FModiSplitSetup = nullptr;
}

QWidget* TFModiSplitSetup::makeGroup(Group& group, const QString& title, const char* prefix, bool big)
{
    auto* box = new QGroupBox(title, this);
    const auto field = [&](const char* name) {
        auto* e = new QLineEdit(box);
        // Prefix and field name form the object name: "Big" and "No" give edtBigNo. The button
        // below becomes btnBig in the same way.
        e->setObjectName(QStringLiteral("edt%1%2").arg(QString::fromLatin1(prefix), QString::fromLatin1(name)));
        e->setReadOnly(true);
        return e;
    };
    group.no = field("No");
    group.name = field("Name");
    group.size = field("Size");
    group.unit = field("Unit");
    group.stock = field("Stock");
    auto* choose = new QPushButton(QStringLiteral("..."), box);
    choose->setObjectName(QStringLiteral("btn%1").arg(QString::fromLatin1(prefix)));
    choose->setAutoDefault(false);
    // `big` is captured by value, because the click comes long after this call has returned.
    connect(choose, &QPushButton::clicked, this, [this, big] { chooseGoods(big); });
    auto* number = new QHBoxLayout;
    number->addWidget(group.no);
    number->addWidget(choose);
    auto* form = new QFormLayout(box);
    form->addRow(QStringLiteral("货号"), number);
    form->addRow(QStringLiteral("产品名称"), group.name);
    form->addRow(QStringLiteral("规格型号"), group.size);
    form->addRow(QStringLiteral("单位"), group.unit);
    form->addRow(QStringLiteral("目前库存"), group.stock);
    return box;
}

void TFModiSplitSetup::SetGoodsLibId(const QString& goodsLibId)
{
    // Only remembers the pick. It reaches a group when chooseGoods sees that the library closed
    // with OK.
    FGoodsLibId = goodsLibId;
}

bool TFModiSplitSetup::loadGoods(bool big, int goodsLibId)
{
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select GoodsNo, GoodsName, StrDef1, GoodsUnit, GoodsStock from S_GoodsLib where GoodsLibId = ?"),
        {goodsLibId});
    // An unknown id leaves the group as it was, so its id and the texts shown keep belonging to
    // the same item.
    if (!q.next())
        return false;
    Group& g = big ? m_big : m_small;
    g.id = goodsLibId;
    g.no->setText(q.value(0).toString());
    g.name->setText(q.value(1).toString());
    g.size->setText(q.value(2).toString());
    g.unit->setText(q.value(3).toString());
    // Two fixed decimals: 12.5 is shown as 12.50, and a null stock as 0.00.
    g.stock->setText(QString::number(q.value(4).toDouble(), 'f', 2));
    return true;
}

void TFModiSplitSetup::chooseGoods(bool big)
{
    auto* library = new TFManGoodsLib(this);
    library->findClick();
    // Closing the library any other way keeps the group's previous item.
    if (library->ShowModal() == mrOk)
        loadGoods(big, FGoodsLibId.toInt());
}

bool TFModiSplitSetup::saveClick()
{
    // A group without a choice still has the id -1, so the check runs before anything is written.
    const GoodsSplit::PairFault fault = GoodsSplit::checkPair(m_big.id, m_small.id, edtSplitNum->number());
    if (fault != GoodsSplit::PairFault::None) {
        Msg::plain(GoodsSplit::pairFaultText(fault));
        return false;
    }
    QString error;
    // Gets the same ids and number that were checked. On failure the window stays open with its
    // choices, and the user can try again.
    if (!GoodsSplit::addPair(db(), m_big.id, m_small.id, edtSplitNum->number(), &error)) {
        Msg::plain(error);
        return false;
    }
    setModalResult(mrOk);
    return true;
}
