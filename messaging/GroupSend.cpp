/*
 * Sends one text to many customers by way of a staging list. The left grid shows candidates chosen
 * by directory, carrier, and hours since their last message; the right grid shows the staged
 * customers, held in the database and not in the window. Moving customers writes to the staging
 * table and then reads both grids again. Candidates are counted in the background first, so the
 * left grid stays empty until fillCandidates runs. Saving checks the texts as personalised for the
 * customers, queues them, and offers to carry on; closing the window empties the staging.
 */
#include "messaging/GroupSend.h"

#include "core/logic/UnitDM.h"
#include "messaging/CustomerLinks.h"
#include "messaging/ManSmsLib.h"
#include "messaging/OutboxLink.h"
#include "messaging/logic/SmsCompose.h"
#include "platform/DataGrid.h"
#include "platform/GridReport.h"
#include "platform/logic/Clock.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/TreeTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

// Becomes null by itself once the window is destroyed.
QPointer<TFGroupSend> FGroupSend;

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

const QString kChooseDirectory = QStringLiteral("请选择目录");

// Auto-default is off because Enter in the name box would otherwise press a button of the dialog
// in addition to starting the search.
QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLabel* hint(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("color: red;"));
    return l;
}

} // namespace

TFGroupSend::TFGroupSend(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFGroupSend"));
    setWindowTitle(QStringLiteral("群发短信"));
    resize(980, 620);
    FGroupSend = this;
    // The order matters: the queries need the grids, the models and m_counting, which buildWindow
    // creates. styleChanged comes last and puts the salutation mark into the still empty text if
    // the initial style uses one.
    buildWindow();
    fillDirectories();
    queryCandidates();
    openStaging();
    updateCounter();
    styleChanged();
}

TFGroupSend::~TFGroupSend() = default;

void TFGroupSend::buildWindow()
{
    cbbDir = new QComboBox(this);
    cbbDir->setObjectName(QStringLiteral("cbbDir"));
    // The signal comes from a choice by the user only, so the setCurrentIndex in chooseDirectory
    // does not call back into it.
    connect(cbbDir, &QComboBox::activated, this, [this](int index) { chooseDirectory(cbbDir->itemData(index).toInt()); });
    auto* all = button(this, "btnAll", QStringLiteral("所有未发客户"));
    connect(all, &QPushButton::clicked, this, &TFGroupSend::allCustomersClick);
    rbAll = new QRadioButton(QStringLiteral("全部"), this);
    rbAll->setObjectName(QStringLiteral("rbAll"));
    // Checked before the signals are connected, so building the window starts no query.
    rbAll->setChecked(true);
    rbUnicom = new QRadioButton(QStringLiteral("联通"), this);
    rbUnicom->setObjectName(QStringLiteral("rbUnicom"));
    rbMobile = new QRadioButton(QStringLiteral("移动"), this);
    rbMobile->setObjectName(QStringLiteral("rbMobile"));
    // Switching the carrier toggles two buttons, one off and one on. Reacting to the one going on
    // gives a single query.
    for (QRadioButton* r : {rbAll, rbUnicom, rbMobile})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                queryCandidates();
        });
    SE_Hour = new QSpinBox(this);
    SE_Hour->setObjectName(QStringLiteral("SE_Hour"));
    SE_Hour->setRange(0, 9999);
    SE_Hour->setValue(24);
    connect(SE_Hour, &QSpinBox::valueChanged, this, &TFGroupSend::queryCandidates);
    E_name = new QLineEdit(this);
    E_name->setObjectName(QStringLiteral("E_name"));
    connect(E_name, &QLineEdit::returnPressed, this, &TFGroupSend::findClick);
    auto* find = button(this, "BB_Find", QStringLiteral("查找"));
    connect(find, &QPushButton::clicked, this, &TFGroupSend::findClick);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    DBGE_Custom = new DataGrid(this);
    DBGE_Custom->setObjectName(QStringLiteral("DBGE_Custom"));
    m_candidates = new PagedQueryModel(this);
    // The names on the left are columns of the candidate query and must follow it; the titles are
    // what the grid shows.
    for (const auto& [field, title] : {std::pair {"CustomName", "姓名"}, {"mobileNo", "手机号码"},
             {"MobileType", "号码类型"}, {"NodeName", "所属目录"}, {"CustomSex", "性别"}, {"CustomPosition", "职务"},
             {"CustomCompany", "公司名称"}})
        m_candidates->setTitle(QLatin1String(field), QString::fromUtf8(title));
    DBGE_Custom->setModel(m_candidates);
    m_counting = new GridReport(DBGE_Custom, QStringLiteral("正在查询，请稍候……"));
    connect(DBGE_Custom, &DataGrid::rowDoubleClicked, this, &TFGroupSend::addClick);

    DBGE_Ready = new DataGrid(this);
    DBGE_Ready->setObjectName(QStringLiteral("DBGE_Ready"));
    m_staged = new PagedQueryModel(this);
    for (const auto& [field, title] : {std::pair {"CustomName", "姓名"}, {"mobileNo", "手机号码"},
             {"MobileType", "号码类型"}, {"nodeName", "所属目录"}, {"CustomSex", "性别"}, {"CustomPosition", "职务"},
             {"StrDef1", "昵称"}, {"StrDef2", "积分"}})
        m_staged->setTitle(QLatin1String(field), QString::fromUtf8(title));
    DBGE_Ready->setModel(m_staged);
    connect(DBGE_Ready, &DataGrid::rowDoubleClicked, this, &TFGroupSend::removeClick);
    E_recCount = new QLineEdit(this);
    E_recCount->setObjectName(QStringLiteral("E_recCount"));
    E_recCount->setReadOnly(true);

    // Builds the context menu of a grid. Menu and grid are captured by value because the handler
    // runs long after this function has returned.
    const auto listMenu = [this](DataGrid* grid, const QList<std::pair<QString, std::function<void()>>>& items) {
        auto* menu = new QMenu(this);
        for (const auto& [text, run] : items)
            connect(menu->addAction(text), &QAction::triggered, this, run);
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid->view(), &QTableView::customContextMenuRequested, this,
            [menu, grid](const QPoint& pos) { menu->popup(grid->view()->viewport()->mapToGlobal(pos)); });
    };
    listMenu(DBGE_Custom,
        {{QStringLiteral("移到待发列表"), [this] { addClick(); }},
            {QStringLiteral("全部移到待发列表"), [this] { addAllClick(); }},
            {QStringLiteral("查看客户资料"), [this] { viewCustomerClick(); }}});
    listMenu(DBGE_Ready,
        {{QStringLiteral("移除"), [this] { removeClick(); }},
            {QStringLiteral("全部移除"), [this] { removeAllClick(); }}});

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    for (const auto& [name, text, run] :
        {std::tuple {"BB_Add", ">", &TFGroupSend::addClick}, {"BB_AddAll", ">>", &TFGroupSend::addAllClick},
            {"BB_Del", "<", &TFGroupSend::removeClick}, {"BB_DelAll", "<<", &TFGroupSend::removeAllClick}}) {
        auto* b = button(this, name, QString::fromLatin1(text));
        connect(b, &QPushButton::clicked, this, run);
        moves->addWidget(b);
    }
    moves->addStretch();

    M_sms = new QPlainTextEdit(this);
    M_sms->setObjectName(QStringLiteral("M_sms"));
    connect(M_sms, &QPlainTextEdit::textChanged, this, &TFGroupSend::updateCounter);
    ST_showNum = new QLabel(this);
    ST_showNum->setObjectName(QStringLiteral("ST_showNum"));
    m_textMenu = new QMenu(this);
    connect(m_textMenu->addAction(QStringLiteral("插入称呼")), &QAction::triggered, this,
        &TFGroupSend::insertSalutationClick);
    connect(m_textMenu->addAction(QStringLiteral("插入积分")), &QAction::triggered, this,
        &TFGroupSend::insertPointsClick);
    QAction* copy = m_textMenu->addAction(QStringLiteral("复制"));
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, M_sms, &QPlainTextEdit::copy);
    QAction* paste = m_textMenu->addAction(QStringLiteral("粘贴"));
    paste->setShortcut(QKeySequence::Paste);
    connect(paste, &QAction::triggered, M_sms, &QPlainTextEdit::paste);
    M_sms->setContextMenuPolicy(Qt::CustomContextMenu);
    // Copy and paste are enabled anew at each opening, as selection and clipboard change in
    // between.
    connect(M_sms, &QPlainTextEdit::customContextMenuRequested, this, [this, copy, paste](const QPoint& pos) {
        copy->setEnabled(M_sms->textCursor().hasSelection());
        paste->setEnabled(!QApplication::clipboard()->text().isEmpty());
        m_textMenu->popup(M_sms->viewport()->mapToGlobal(pos));
    });
    auto* library = button(this, "BB_SmsLib", QStringLiteral("短信库..."));
    connect(library, &QPushButton::clicked, this, &TFGroupSend::smsLibraryClick);
    cxCB_head = new QComboBox(this);
    cxCB_head->setObjectName(QStringLiteral("cxCB_head"));
    // Filled before the signal is connected: the first item added changes the current index, and
    // styleChanged would then use the hint labels, which are created further down.
    cxCB_head->addItems(SmsCompose::salutationStyles());
    connect(cxCB_head, &QComboBox::currentIndexChanged, this, &TFGroupSend::styleChanged);
    chkNick = new QCheckBox(QStringLiteral("有昵称的客户自动忽略其它称呼类型"), this);
    chkNick->setObjectName(QStringLiteral("chkNick"));
    chkNick->setChecked(true);
    auto* save = button(this, "BB_Save", QStringLiteral("确定(&S)"));
    connect(save, &QPushButton::clicked, this, &TFGroupSend::saveClick);
    lblHint1 = hint(this, "lblHint1", QStringLiteral("小提示1：编辑的短信内容中的英文字符串?%?将替换称呼。"));
    auto* hint2 = hint(this, "lblHint2", QStringLiteral("小提示2：短信内容如果有字符[积分]，群发短信时将用实际积分替换。"));
    lblHint3 = hint(this, "lblHint3", QStringLiteral("小提示3：职务为空时，系统自动将职务填充为经理。"));

    auto* filters = new QGridLayout;
    filters->addWidget(cbbDir, 0, 0, 1, 3);
    filters->addWidget(all, 0, 3);
    auto* carriers = new QHBoxLayout;
    for (QRadioButton* r : {rbAll, rbUnicom, rbMobile})
        carriers->addWidget(r);
    filters->addLayout(carriers, 1, 0, 1, 4);
    auto* hours = new QHBoxLayout;
    hours->addWidget(new QLabel(QStringLiteral("不显示"), this));
    hours->addWidget(SE_Hour);
    hours->addWidget(new QLabel(QStringLiteral("小时内发过短信的客户"), this));
    hours->addStretch();
    filters->addLayout(hours, 2, 0, 1, 4);
    filters->addWidget(new QLabel(QStringLiteral("姓名"), this), 3, 0);
    filters->addWidget(E_name, 3, 1, 1, 2);
    filters->addWidget(find, 3, 3);
    auto* left = new QVBoxLayout;
    left->addLayout(filters);
    left->addWidget(DBGE_Custom, 1);
    left->addWidget(lblCount);

    auto* style = new QHBoxLayout;
    style->addWidget(new QLabel(QStringLiteral("称呼类型："), this));
    style->addWidget(cxCB_head);
    style->addWidget(chkNick);
    style->addStretch();
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(ST_showNum);
    textRow->addStretch();
    textRow->addWidget(library);
    textRow->addWidget(save);
    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel(QStringLiteral("待发记录数："), this));
    count->addWidget(E_recCount);
    count->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(DBGE_Ready, 1);
    right->addLayout(count);
    right->addWidget(M_sms);
    right->addLayout(textRow);
    right->addLayout(style);
    right->addWidget(lblHint1);
    right->addWidget(hint2);
    right->addWidget(lblHint3);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(moves);
    layout->addLayout(right, 1);
}

// Lists the directories in tree order, below an entry with the id -1 that stands for no directory.
// A tree that fails to load is reported.
void TFGroupSend::fillDirectories()
{
    TreeTable tree({QStringLiteral("S_ClassType"), QStringLiteral("ClassId"), QStringLiteral("nodeName"),
        QStringLiteral("prentId")});
    QString error;
    if (!tree.load(db(), false, &error))
        Msg::plain(error);
    cbbDir->clear();
    cbbDir->addItem(kChooseDirectory, -1);
    for (int id : tree.displayOrder()) {
        // Counts the ancestors to indent the entry by two blanks per level. A directory whose
        // parent is a root has depth 1 and gets two blanks, its own children get four.
        int depth = 0;
        for (const TreeTable::Node* n = tree.node(id); n && n->parent >= 0; n = tree.node(n->parent))
            ++depth;
        cbbDir->addItem(QString(depth * 2, QLatin1Char(' ')) + tree.text(id), id);
    }
    // The prompt is not counted. With 12 directories the popup shows up to 16 entries, with 31 or
    // more it shows 30 and scrolls; up to 7 leave the setting alone.
    const int directories = cbbDir->count() - 1;
    if (directories > 30)
        cbbDir->setMaxVisibleItems(30);
    else if (directories > 7)
        cbbDir->setMaxVisibleItems(directories + 4);
    m_directoryIds.clear();
}

// Takes the directory together with those below it. A negative id, an unknown one or a tree that
// cannot be loaded leaves the list empty, which is also what the button for all customers asks
// for.
void TFGroupSend::chooseDirectory(int classId)
{
    m_directoryIds.clear();
    if (classId >= 0) {
        TreeTable tree({QStringLiteral("S_ClassType"), QStringLiteral("ClassId"), QStringLiteral("nodeName"),
            QStringLiteral("prentId")});
        if (tree.load(db()))
            m_directoryIds = tree.subtree(classId);
    }
    // Shows what is really in force: with an empty list the box falls back to the prompt, even if
    // another id was asked for.
    cbbDir->setCurrentIndex(std::max(0, cbbDir->findData(m_directoryIds.isEmpty() ? -1 : classId)));
    queryCandidates();
}

// Any text other than the two carrier names selects all. The query follows from the toggled
// signal, so choosing the carrier already set starts none.
void TFGroupSend::chooseCarrier(const QString& carrier)
{
    (carrier == QStringLiteral("联通") ? rbUnicom : carrier == QStringLiteral("移动") ? rbMobile : rbAll)
        ->setChecked(true);
}

// The captions of the radio buttons double as filter values, so changing a caption changes the
// query. An empty string stands for no carrier chosen.
QString TFGroupSend::carrier() const
{
    return rbUnicom->isChecked() ? rbUnicom->text() : rbMobile->isChecked() ? rbMobile->text() : QString();
}

// Built afresh for each use, with the current time. Staging all or searching therefore measures
// the hours from that moment, not from when the grid was filled.
GroupSendQueries::CandidateFilter TFGroupSend::filter() const
{
    return {m_directoryIds, carrier(), SE_Hour->value(), Clock::now()};
}

// Starts the query and returns before the rows are there. A positive keepId names the customer to
// put the cursor on once they are.
void TFGroupSend::queryCandidates(int keepId)
{
    const SmsSql q = GroupSendQueries::candidates(filter());
    // Nothing acts on the candidates of the query before while these are counted.
    m_candidates->clear();
    refreshCounts();
    // The count runs on the connection handed to the first function, the result is shown through
    // the second. Both hold the query by value, since the local one is gone by then.
    m_counting->run(
        db(), [q](const QSqlDatabase& own) { return ReportResult::countAndSum(own, q.sql, q.values, {}); },
        [this, q, keepId](
            const ReportResult::Counted& counted) { fillCandidates(q, counted.rows, counted.error, keepId); });
}

// Second half of queryCandidates. Negative rows mean that the count failed, and then no query is
// opened; otherwise the number goes to the model along with the query.
void TFGroupSend::fillCandidates(const SmsSql& select, int rows, const QString& error, int keepId)
{
    const bool ok
        = rows >= 0 && m_candidates->setQuery(db(), select.sql, select.values, QStringLiteral("CustomId"), rows);
    if (!ok)
        Msg::plain(rows < 0 ? error : m_candidates->lastError());
    // The id is of no interest to the user, but staging, editing and finding the row again read it
    // from this column.
    DBGE_Custom->setColumnHidden(QStringLiteral("CustomId"), true);
    DBGE_Custom->view()->clearSelection();
    refreshCounts();
    // The customer may have dropped out of the filter, for example after a change of directory;
    // then no row is made current.
    if (keepId > 0) {
        const int again = m_candidates->findRow(QStringLiteral("CustomId"), keepId);
        if (again >= 0)
            DBGE_Custom->setCurrentRow(again);
    }
    // Makes up for a search asked for during the count. The flag is cleared first so that the
    // search runs once and not after later queries too.
    if (m_findWhenCounted) {
        m_findWhenCounted = false;
        findClick();
    }
}

// Reads the staging table again. It has to follow every change to that table, as the model does
// not notice one by itself.
void TFGroupSend::openStaging()
{
    if (!m_staged->setQuery(db(), GroupSendQueries::stagingSelect(), {}, QStringLiteral("TempReadySmsID")))
        Msg::plain(m_staged->lastError());
    DBGE_Ready->setColumnHidden(QStringLiteral("TempReadySmsID"), true);
    DBGE_Ready->setColumnHidden(QStringLiteral("SmsInfo"), true);
    DBGE_Ready->view()->clearSelection();
    refreshCounts();
}

// While counting, the number is left out, because the emptied model would show a misleading 0.
void TFGroupSend::refreshCounts()
{
    lblCount->setText(m_counting->isCounting() ? QStringLiteral("记录数：")
                                               : QStringLiteral("记录数：%1").arg(m_candidates->rowCount()));
    E_recCount->setText(QString::number(m_staged->rowCount()));
}

void TFGroupSend::addClick()
{
    if (m_candidates->rowCount() == 0)
        return;
    // The ids are collected before anything is queried again, because queryCandidates empties the
    // model the rows refer to.
    QList<int> ids;
    for (int row : DBGE_Custom->rowsToActOn())
        ids << m_candidates->value(row, QStringLiteral("CustomId")).toInt();
    QString error;
    if (GroupSendQueries::stageCustomers(db(), ids, &error) < 0)
        Msg::plain(error);
    // Both lists are read again even after an error, so the window shows what the database really
    // holds.
    openStaging();
    queryCandidates();
}

void TFGroupSend::addAllClick()
{
    // While they are being counted the candidates are staged all the same: the staging asks the database itself.
    if (m_candidates->rowCount() == 0 && !m_counting->isCounting())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    // Works from the filter and not from the rows in the grid, so no ids have to be read from the
    // model.
    const int staged = GroupSendQueries::stageAll(db(), filter(), &error);
    QApplication::restoreOverrideCursor();
    if (staged < 0)
        Msg::plain(error);
    openStaging();
    queryCandidates();
}

// Staged entries are removed by the key of their staging row, not by the customer's id.
void TFGroupSend::removeClick()
{
    if (m_staged->rowCount() == 0)
        return;
    QList<qint64> ids;
    for (int row : DBGE_Ready->rowsToActOn())
        ids << m_staged->value(row, QStringLiteral("TempReadySmsID")).toLongLong();
    QString error;
    if (GroupSendQueries::unstage(db(), ids, &error) < 0)
        Msg::plain(error);
    queryCandidates();
    openStaging();
}

void TFGroupSend::removeAllClick()
{
    if (m_staged->rowCount() == 0)
        return;
    QString error;
    if (!GroupSendQueries::clearStaging(db(), &error))
        Msg::plain(error);
    queryCandidates();
    openStaging();
}

void TFGroupSend::allCustomersClick()
{
    chooseDirectory(-1);
}

// Jumps to the first customer whose name begins with the typed text, ignoring case. Without a
// match the cursor stays where it is.
void TFGroupSend::findClick()
{
    const QString name = E_name->text().trimmed();
    // Asked while the candidates are being counted: looked for once they are in.
    if (m_counting->isCounting()) {
        // An empty name also withdraws a search that was still waiting.
        m_findWhenCounted = !name.isEmpty();
        return;
    }
    if (name.isEmpty() || m_candidates->rowCount() == 0)
        return;
    // Sorting again would lose the cursor that a search without result keeps.
    if (m_candidates->sortField() != QLatin1String("CustomName") || m_candidates->sortOrder() != Qt::AscendingOrder)
        m_candidates->sortByField(QStringLiteral("CustomName"), Qt::AscendingOrder);
    // The position is counted in the database, which spares going through the rows here. It is
    // valid only for a list sorted by name ascending, hence the sorting before.
    const int row = GroupSendQueries::namePosition(db(), filter(), name);
    // The position may lie behind the last row, or on a customer that merely follows in the order.
    // Both mean that no name begins with the text.
    if (row >= m_candidates->rowCount()
        || !m_candidates->value(row, QStringLiteral("CustomName")).toString().startsWith(name, Qt::CaseInsensitive))
        return;
    DBGE_Custom->setCurrentRow(row);
    DBGE_Custom->view()->selectRow(row);
}

// Opens the customer editor through a function registered in CustomerLinks; while none is set,
// nothing happens.
void TFGroupSend::viewCustomerClick()
{
    const auto& edit = CustomerLinks::windows().editCustomer;
    const int row = DBGE_Custom->currentRow();
    DBGE_Custom->setFocus();
    if (!edit || row < 0)
        return;
    const int id = m_candidates->value(row, QStringLiteral("CustomId")).toInt();
    if (edit(this, id, QStringLiteral("编辑客户资料")) != mrOk)
        return;
    // The edit may have changed a value the filter or the order depends on, so the list is queried
    // again with the cursor kept on this customer.
    queryCandidates(id);
}

// Matches hints and text to the chosen style. The hint about an empty position matters only to the
// two styles that use the position.
void TFGroupSend::styleChanged()
{
    const int style = cxCB_head->currentIndex();
    lblHint1->setVisible(style != SmsCompose::NoSalutation);
    lblHint3->setVisible(style == SmsCompose::NamePosition || style == SmsCompose::SurnamePosition);
    // The mark is put in front only if the text has none, so going through several styles does not
    // pile up marks. Switching to no salutation leaves the mark in place, and saveClick asks the
    // user to check it.
    if (style != SmsCompose::NoSalutation && !M_sms->toPlainText().contains(SmsCompose::kSalutationMark))
        M_sms->setPlainText(SmsCompose::kSalutationMark + M_sms->toPlainText());
}

void TFGroupSend::updateCounter()
{
    ST_showNum->setText(SmsCompose::counterText(M_sms->toPlainText()));
}

void TFGroupSend::insertSalutationClick()
{
    if (cxCB_head->currentIndex() == SmsCompose::NoSalutation) {
        Msg::warning(QStringLiteral("您没有选择称呼类型！"));
        cxCB_head->setFocus();
        return;
    }
    M_sms->insertPlainText(SmsCompose::kSalutationMark);
}

void TFGroupSend::insertPointsClick()
{
    M_sms->insertPlainText(SmsCompose::kPointsMark);
}

void TFGroupSend::smsLibraryClick()
{
    auto* library = new TFManSmsLib(this);
    if (library->ShowModal() == mrOk)
        M_sms->setPlainText(library->GetSmsContent());
}

// Returns true once the messages are queued, whether or not the window stays open. The checks that
// need no writing come first, and each refusal leaves text and staging list for correction.
bool TFGroupSend::saveClick()
{
    if (m_staged->rowCount() == 0) {
        Msg::warning(QStringLiteral("不能发送消息。\n\r\n\r必须选择客户。"));
        return false;
    }
    // Done before anything else looks at the text, because the later checks search for the plain
    // form of the mark only.
    if (M_sms->toPlainText().contains(SmsCompose::kWideSalutationMark))
        M_sms->setPlainText(M_sms->toPlainText().replace(SmsCompose::kWideSalutationMark, SmsCompose::kSalutationMark));
    const QString text = M_sms->toPlainText();
    const int style = cxCB_head->currentIndex();
    const bool nicknameFirst = chkNick->isChecked();
    if (text.trimmed().isEmpty()) {
        Msg::warning(SmsCompose::emptyTextWarning());
        M_sms->setFocus();
        return false;
    }
    // Each customer's own text decides, not the template.
    QString error;
    const GroupSendQueries::TextCheck check = GroupSendQueries::checkTexts(db(), text, style, nicknameFirst, &error);
    if (!error.isEmpty()) {
        Msg::plain(error);
        return false;
    }
    // Messages too long for one part are allowed, but only after the user agrees, knowing the
    // longest text and how many customers it concerns.
    if (check.inParts > 0
        && !Msg::question(SmsCompose::partsQuestion(check.longest)
            + QStringLiteral("\r\n\r\n共有%1位客户的短信将分批发送。").arg(check.inParts))) {
        M_sms->setFocus();
        return false;
    }
    // Style and mark have to agree: a style without a mark would have no effect, and a mark
    // without a style has nothing to replace it.
    const bool marked = text.contains(SmsCompose::kSalutationMark);
    if (style != SmsCompose::NoSalutation && !marked) {
        Msg::warning(QStringLiteral("您选择了称呼，但短信正文没有字符串?%?，请核对！"));
        return false;
    }
    if (style == SmsCompose::NoSalutation && marked) {
        Msg::warning(QStringLiteral("您没有选择称呼类型，但短信正文包含有字符串?%?，请核对！"));
        return false;
    }
    // Reached without a mark only if no style is chosen either. Here a yes means going back to the
    // text; a no carries on with saving.
    if (!marked && Msg::question(QStringLiteral("您没有使用称呼。插入称呼，短信效果将更好。\r\n返回修改短信内容吗？")))
        return false;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const GroupSendQueries::SaveResult saved = GroupSendQueries::queueStaged(db(), text, style, nicknameFirst);
    QApplication::restoreOverrideCursor();
    // Looked at before the general error, since the user can mend this: the message names the
    // first bad number and the count, and the window stays open to remove them.
    if (!saved.badRows.isEmpty()) {
        QString warning = SmsCompose::badNumberWarning(saved.firstBadNumber);
        if (!saved.firstBadName.isEmpty())
            warning += QStringLiteral("（%1）").arg(saved.firstBadName);
        warning += QStringLiteral("\r\n\r\n待发列表中共有%1个手机号码有错误，请移除后再保存。").arg(saved.badRows.size());
        Msg::warning(warning);
        return false;
    }
    if (!saved.ok) {
        Msg::plain(saved.error);
        return false;
    }
    // Set before the question, so that closing the window later still answers OK, even if nothing
    // more is queued.
    m_result = mrOk;
    if (saved.emptyNumbers > 0)
        Msg::info(QStringLiteral("有%1条待发手机号码为空记录，已删除。").arg(saved.emptyNumbers));
    // Called as soon as the messages are queued, ahead of the question, so it does not depend on
    // the answer.
    OutboxLink::queued();
    const bool more = Msg::question(
        QStringLiteral("短信添加到待发送列表完成，共%1条记录。\r\n\r\n继续添加吗？").arg(saved.queued));
    // Queuing has changed the staging table, so the right grid is read again whether the window
    // closes or not.
    openStaging();
    // The queued customers are no candidates any more, whoever opened the window.
    queryCandidates();
    if (!more)
        setModalResult(mrOk);
    return true;
}

// Leftover staged customers are dropped when the window closes, so the next one does not start
// with them.
void TFGroupSend::done(int result)
{
    FormBase::done(result);
    // Tested after the base class has run: if the window is still visible, it was not closed and
    // its staging list is kept. The data module is checked because db() goes through it.
    if (!isVisible() && DM_ADOConn)
        GroupSendQueries::clearStaging(db());
}
