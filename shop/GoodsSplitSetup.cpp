/*
 * Lists the pairs of large and small goods and adds, deletes and splits them from a context menu.
 * The constructor builds the model, grid and menu and fills the list through reload, which the
 * three actions call again after their work. A split runs from splitClick, which asks for the
 * quantity, to splitTyped, which plans it, asks for confirmation and writes it. A successful split
 * sets FSplited, and from then on closeResult answers mrOk.
 */
#include "shop/GoodsSplitSetup.h"

#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/ModiSplitSetup.h"
#include "shop/ShopContext.h"
#include "shop/logic/GoodsSplit.h"
#include "shop/logic/RetailConfig.h"

#include <QAction>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFGoodsSplitSetup> FGoodsSplitSetup;

namespace {
using namespace ShopContext;

// A quantity with at least two decimals and as many more as it has.
QString quantityText(double v)
{
    // Starts with six decimals, rounding what lies beyond, and then drops zeros down to the second
    // decimal. 2.5 goes from 2.500000 to 2.50, and 0.125 goes from 0.125000 to 0.125.
    QString text = QString::number(v, 'f', 6);
    while (text.endsWith(QLatin1Char('0')) && text.indexOf(QLatin1Char('.')) < text.size() - 3)
        text.chop(1);
    return text;
}
} // namespace

TFGoodsSplitSetup::TFGoodsSplitSetup(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFGoodsSplitSetup"));
    setWindowTitle(QStringLiteral("商品拆分与设置"));
    FGoodsSplitSetup = this;
    m_model = new PagedQueryModel(this);
    m_model->setRowNumberColumn(QStringLiteral("序号"));
    // The field names are the keys by which splitTyped also reads the row, so they have to match
    // the columns of the list's query.
    const std::pair<const char*, const char*> titles[] = {
        {"BIGNO", "大件商品|货号"},
        {"BIGGOODSNAME", "大件商品|产品名称"},
        {"BIGSIZE", "大件商品|规格型号"},
        {"BIGUNIT", "大件商品|单位"},
        {"BIGSTOCK", "大件商品|目前库存"},
        {"SMALLNO", "小件商品|货号"},
        {"SMALLGOODSNAME", "小件商品|产品名称"},
        {"SMALLSIZE", "小件商品|规格型号"},
        {"SMALLUNIT", "小件商品|单位"},
        {"SMALLSTOCK", "小件商品|目前库存"},
        {"SPLITNUM", "每一大件商品可拆分成的小件商品数量"},
    };
    for (const auto& [field, title] : titles)
        m_model->setTitle(QString::fromLatin1(field), QString::fromUtf8(title));
    for (const char* field : {"BIGSTOCK", "SMALLSTOCK", "SPLITNUM"})
        m_model->setFormat(QString::fromLatin1(field), PagedQueryModel::Format::Number, 2);
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("DBGE_List"));
    m_grid->setModel(m_model);
    // Deleting and splitting both work on the current row, one pair at a time.
    m_grid->view()->setSelectionMode(QAbstractItemView::SingleSelection);

    m_menu = new QMenu(this);
    m_split = m_menu->addAction(QStringLiteral("拆分"), this, &TFGoodsSplitSetup::splitClick);
    m_split->setObjectName(QStringLiteral("N_Split"));
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("新增"), this, &TFGoodsSplitSetup::addClick)->setObjectName(QStringLiteral("N_Add"));
    m_delete = m_menu->addAction(QStringLiteral("删除"), this, &TFGoodsSplitSetup::deleteClick);
    m_delete->setObjectName(QStringLiteral("N_Delete"));
    // Set each time the menu opens, because the list may have changed since. Adding stays enabled,
    // as it needs no row and is the way to start from an empty list.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        const bool current = m_grid->currentRow() >= 0 && m_model->rowCount() > 0;
        m_split->setEnabled(current);
        m_delete->setEnabled(current);
    });
    // A scroll area reports this position in viewport coordinates. Mapping it from the view itself
    // would shift the menu by the size of the headers.
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_menu->popup(m_grid->view()->viewport()->mapToGlobal(pos)); });

    auto* note = new QLabel(QStringLiteral("提示1：上图右键可以新增和删除设置，可以拆分商品。\r\n\r\n"
                                           "提示2：大件商品和小件商品在商品信息库中是两种商品，不是一种商品。\r\n\r\n"
                                           "举例：一盒笔10支，商品库中需要添加两种商品，比如大件商品可以叫“圆珠笔整盒”，"
                                           "小件商品可以叫“圆珠笔散”。上图的列表中右键添加该设置。"),
        this);
    note->setWordWrap(true);
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(note, 1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
    resize(900, 480);
    reload();
}

TFGoodsSplitSetup::~TFGoodsSplitSetup()
{
    if (FGoodsSplitSetup == this)
        FGoodsSplitSetup = nullptr;
}

// Widens the window by what the grid lacks: at a width of 900 with a grid of 880 and columns
// wanting 1100, it becomes 1120. Spontaneous events come from the window system, such as a restore
// after minimizing, and leave the size alone.
void TFGoodsSplitSetup::showEvent(QShowEvent* event)
{
    // As wide as the list's columns (fitted as the list showed), as far as the screen allows: the pairs read across
    // without scrolling.
    if (!event->spontaneous() && m_grid->wantedWidth() > m_grid->width())
        resize(width() + m_grid->wantedWidth() - m_grid->width(), height());
    FormBase::showEvent(event);
}

void TFGoodsSplitSetup::reload()
{
    // Remembered before the query is set again, so the selection can return to the same place.
    const int row = m_grid->currentRow();
    m_model->setQuery(db(), GoodsSplit::listSelect(), {}, QStringLiteral("GOODSSPLITSETUPID"));
    // The columns are hidden but still readable: deleting and splitting take GOODSSPLITSETUPID
    // from the model.
    for (const QString& hidden : {QStringLiteral("GOODSSPLITSETUPID"), QStringLiteral("BIGGOODSID"),
             QStringLiteral("SMALLGOODSID")})
        m_grid->setColumnHidden(hidden, true);
    // Deleting the last of five rows leaves row = 4 with four rows, so row 3 is chosen. Without a
    // current row, -1 becomes 0. An empty list is skipped, as it has no valid upper bound.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentRow(qBound(0, row, m_model->rowCount() - 1));
}

void TFGoodsSplitSetup::addClick()
{
    auto* editor = new TFModiSplitSetup(this);
    if (editor->ShowModal() == mrOk)
        reload();
}

void TFGoodsSplitSetup::deleteClick()
{
    const int row = m_grid->currentRow();
    if (row < 0 || m_model->rowCount() == 0)
        return;
    if (!Msg::question(QStringLiteral("确定要删除该记录吗？")))
        return;
    QString error;
    if (!GoodsSplit::removePair(db(), m_model->value(row, QStringLiteral("GOODSSPLITSETUPID")).toInt(), &error))
        Msg::plain(error);
    // Runs after a failed removal too, so the list shows what the database holds now.
    reload();
}

void TFGoodsSplitSetup::splitClick()
{
    if (m_grid->currentRow() < 0 || m_model->rowCount() == 0)
        return;
    bool ok = false;
    const QString typed = QInputDialog::getText(
        this, QStringLiteral("大件商品拆分成小件商品"), QStringLiteral("请输入要拆分的大件商品的数量："), QLineEdit::Normal, {}, &ok);
    // ok tells Cancel from an empty answer. An empty text confirmed with OK is passed on, and
    // GoodsSplit::plan decides about it.
    if (ok)
        splitTyped(typed);
}

// Can be called without splitClick, so it checks the current row itself. It returns false for a
// missing row, a refused quantity, a declined question or a failed write.
bool TFGoodsSplitSetup::splitTyped(const QString& typed)
{
    const int row = m_grid->currentRow();
    if (row < 0 || m_model->rowCount() == 0)
        return false;
    const auto field = [&](const char* name) { return m_model->value(row, QString::fromLatin1(name)).toString(); };
    // The pair is read from the database again, so the plan uses the stored units and not those in
    // a list loaded earlier. The names in the question come from the list row.
    const GoodsSplit::Pair pair = GoodsSplit::readPair(db(), m_model->value(row, QStringLiteral("GOODSSPLITSETUPID")).toInt());
    const int decimals = RetailConfig::quantityDecimals(RetailConfig::amountDec(appPath()));
    GoodsSplit::Plan plan;
    // Checks the typed text before the user is asked anything; the plan is used only when there is
    // no fault.
    const GoodsSplit::PlanFault fault = GoodsSplit::plan(typed, pair.units, decimals, &plan);
    if (fault != GoodsSplit::PlanFault::None) {
        Msg::warning(GoodsSplit::planFaultText(fault, typed));
        return false;
    }
    // The large quantity is shown with the configured decimals. The small one goes through
    // quantityText, so further decimals in the result stay visible before the user agrees.
    const QString question = QStringLiteral("大件商品：\r\n货号：") + field("BIGNO") + QStringLiteral("\r\n产品名称：")
        + field("BIGGOODSNAME") + QStringLiteral("\r\n规格型号：") + field("BIGSIZE") + QStringLiteral("\r\n单位：")
        + field("BIGUNIT") + QStringLiteral("\r\n\r\n小件商品：\r\n货号：") + field("SMALLNO")
        + QStringLiteral("\r\n产品名称：") + field("SMALLGOODSNAME") + QStringLiteral("\r\n规格型号：") + field("SMALLSIZE")
        + QStringLiteral("\r\n单位：") + field("SMALLUNIT") + QStringLiteral("\r\n\r\n大件商品")
        + QString::number(plan.bigQuantity, 'f', decimals) + field("BIGUNIT") + QStringLiteral("拆分成小件商品")
        + quantityText(plan.smallQuantity) + field("SMALLUNIT") + QStringLiteral("\r\n\r\n确定拆分吗？");
    if (!Msg::question(question))
        return false;
    QString error;
    // The first write in this method. If it fails, the list and FSplited stay as they were.
    if (!GoodsSplit::split(db(), pair, plan, userName(), Clock::now(), &error)) {
        Msg::error(QStringLiteral("操作失败！\n\r\n\r") + error);
        return false;
    }
    Msg::info(QStringLiteral("拆分完成。"));
    reload();
    // Not reset while the form lives, so a later failure does not undo the OK result. Adding or
    // deleting pairs does not set it.
    FSplited = true;
    return true;
}
