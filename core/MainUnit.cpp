/*
 * Builds the main window and connects its icons, tiles, counters, links, menu items, tray items
 * and hot keys to commands. A control calls runCommand, which looks the command up in a table that
 * setCommand fills; a change in that table goes through refreshCommands, which switches icons,
 * bound controls and hot keys on or off and reloads the help pane. The deny flags of the logged-in
 * user are laid over that state. decodePicturesAside should run before the constructor, which
 * takes its pictures and drops the rest. Closing hides the window until GIsExit is set.
 */
#include "core/MainUnit.h"

#include "core/CardReader.h"
#include "core/ChangePass.h"
#include "core/CheckVer.h"
#include "core/CustomerOpeners.h"
#include "core/DatabaseCommands.h"
#include "core/DealingScope.h"
#include "core/InputCardSN.h"
#include "core/LockMain.h"
#include "core/ManUserRight.h"
#include "core/QuickSearchBox.h"
#include "core/logic/AreaCodes.h"
#include "core/logic/DatabaseCheck.h"
#include "core/logic/HomeCounters.h"
#include "core/logic/MainDefaults.h"
#include "core/logic/UnitDM.h"
#include "platform/GlobalHotKeys.h"
#include "platform/MyImage.h"
#include "platform/NotProvided.h"
#include "platform/OpenAddress.h"
#include "platform/SingleLine.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/MessageService.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>

// A QPointer, because the window deletes itself after its final close: the pointer then turns null
// by itself, and commandsChanged tests it before it refreshes anything.
QPointer<TFMainFrm> FMainFrm;

namespace {

/** A label or picture that answers clicks and the mouse entering and leaving it. */
class HotLabel : public myImage1
{
public:
    // The signals of the base class are connected once, here, and look at the handlers only when
    // they fire. A handler can therefore be set or replaced at any time after construction, and an
    // empty one simply means no reaction.
    explicit HotLabel(QWidget* parent = nullptr)
        : myImage1(parent)
    {
        connect(this, &myImage1::OnMouseEnter, this, [this] {
            if (onEnter)
                onEnter();
        });
        connect(this, &myImage1::OnMouseLeave, this, [this] {
            if (onLeave)
                onLeave();
        });
    }
    HotLabel(const QString& text, QWidget* parent)
        : HotLabel(parent)
    {
        setText(text);
    }

    // Plain functions instead of signals, so that one handler can be copied from one label to
    // another; buildTopStrip does this to let a picture colour its text.
    std::function<void()> onClick;
    std::function<void()> onDoubleClick;
    std::function<void()> onEnter;
    std::function<void()> onLeave;

protected:
    // Acts on the release, and only while the pointer is still over the label: whoever pressed by
    // mistake can drag off and let go without starting the command.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        myImage1::mouseReleaseEvent(event);
        // The command may free this label: nothing after it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
    // Qt sends a release before the double click and another after it, so a label with both
    // handlers set would run onClick as well. The company title sets onDoubleClick alone.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        myImage1::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton && onDoubleClick)
            onDoubleClick();
    }
};

/// The page without its parts whose `data-needs` are not all met: a part names main-window controls or hot keys,
/// space-separated, each maybe "a|b" for either.
QString keepTipsThatApply(QString html, const std::function<bool(const QString&)>& available)
{
    // The back reference \1 makes the closing tag match the opening one, and the lazy .*? stops at
    // the first such tag. The dot has to match line breaks too, since a part may run over several
    // lines of the page.
    static const QRegularExpression part(QStringLiteral(R"re(<(p|span)\b[^>]*\bdata-needs="([^"]*)"[^>]*>.*?</\1>)re"),
        QRegularExpression::DotMatchesEverythingOption);
    // A paragraph whose spans were all removed would leave a lone bullet or a blank line, so
    // paragraphs that hold nothing but white space and at most one "・" go as well.
    static const QRegularExpression emptyLine(QStringLiteral(R"(<p\b[^>]*>\s*・?\s*</p>)"));
    // Spaces join terms with "and", the bar joins names with "or". "N_backDB F2|F3" is met when
    // N_backDB is available and at least one of F2 and F3 is. An empty data-needs has no terms, so
    // all_of answers true and the part stays.
    const auto met = [&](const QString& needs) {
        const QStringList all = needs.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return std::all_of(all.cbegin(), all.cend(), [&](const QString& term) {
            const QStringList either = term.split(QLatin1Char('|'), Qt::SkipEmptyParts);
            return std::any_of(either.cbegin(), either.cend(), available);
        });
    };
    // Walks the page from front to back without a step in the loop header, because the next start
    // depends on the outcome. A kept part is skipped as a whole.
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch m = part.match(html, from);
        if (!m.hasMatch())
            break;
        if (met(m.captured(2))) {
            from = m.capturedEnd();
        } else {
            // After the removal the text behind the part has moved up to its start, so the search
            // goes on from there; capturedEnd would belong to the longer text and skip what
            // follows.
            html.remove(m.capturedStart(), m.capturedLength());
            from = m.capturedStart();
        }
    }
    return html.remove(emptyLine);
}

/** The help pane: local pages, without the tips of commands that are not available, and "about:blank". */
class HelpBrowser : public QTextBrowser
{
public:
    using QTextBrowser::QTextBrowser;

    static QUrl blank() { return QUrl(QStringLiteral("about:blank")); }

    // Asked while a page loads, not when it is shown. A page already in the pane keeps its tips
    // until it is loaded again, which is why refreshCommands ends with loadHelpPage.
    std::function<bool(const QString&)> available;

    // Every document and picture of the pane comes through here. Only local HTML is filtered;
    // other resource types, and pages loaded while no `available` is set, pass through as the base
    // class read them.
    QVariant loadResource(int type, const QUrl& name) override
    {
        // Answered from memory, so that emptying the pane needs no file.
        if (name == blank())
            return QStringLiteral("<html><body></body></html>");
        QVariant resource = QTextBrowser::loadResource(type, name);
        if (type != QTextDocument::HtmlResource || !available || !name.isLocalFile())
            return resource;
        // The shipped pages are UTF-8.
        const QString html = resource.typeId() == QMetaType::QByteArray ? QString::fromUtf8(resource.toByteArray())
                                                                        : resource.toString();
        return keepTipsThatApply(html, available);
    }
};

// The pictures decoded by decodePicturesAside, taken by the window as it is built; what it never took is dropped
// once it is built.
std::optional<std::future<QHash<QString, QImage>>> g_decoding;
// Belongs to the thread of the window. The worker fills a hash of its own and hands it over
// through the future, so no lock is needed.
QHash<QString, QImage> g_decoded;

// Called at the end of the constructor. A decoding still running is waited for before its future
// is reset, and pictures that image() did not take free their memory here.
void dropDecodedPictures()
{
    if (g_decoding) {
        g_decoding->wait();
        g_decoding.reset();
    }
    g_decoded.clear();
}

// Looks in three places: the pixmap cache, the pictures decoded aside, then the resource file. The
// first call after decodePicturesAside waits until the whole batch is decoded, because the future
// delivers it in one piece.
QPixmap image(const QString& name)
{
    const QString file = QStringLiteral(":/main/") + name + QStringLiteral(".png");
    if (g_decoding) {
        g_decoded = g_decoding->get();
        g_decoding.reset();
    }
    QPixmap pixmap;
    if (QPixmapCache::find(file, &pixmap))
        return pixmap;
    // take() removes the entry, as the pixmap cache holds the picture from now on. A name the
    // worker left out, such as "a101", or one dropped from the cache later gives a null image and
    // is read from the resource.
    const QImage decoded = g_decoded.take(name);
    pixmap = decoded.isNull() ? QPixmap(file) : QPixmap::fromImage(decoded);
    QPixmapCache::insert(file, pixmap);
    return pixmap;
}

// Sets the colour for the active, inactive and disabled state alike, since setColor gets no colour
// group. On a disabled label this would wipe out the greyed look, so callers with hover handlers
// test isEnabled first.
void setTextColour(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

// A section has two numbers that must not be mixed up: its index in kSections, which also indexes
// m_sectionButtons, and its `number`, which is the hundreds digit of its icons' tags. The goods
// section has index 2 and number 4.
struct Section
{
    int number;
    const char* name; // of its images and help page
    const char* toolTip;
};

// The order is that of the buttons in the left column, and buildLeftColumn pairs it by index with
// its own list of button names. A new section needs an entry in both, and the loops that count to
// 5 need the new size.
constexpr Section kSections[] = {
    {1, "custom", "客户管理"},
    {2, "sms", "短信平台"},
    {4, "jxc", "进销存"},
    {5, "payout", "收支管理"},
    {6, "other", "辅助工具"},
};

// The tag serves as key throughout: 406 belongs to section 406 / 100 = 4, its pictures are "a406"
// and "a406enter", its controls "img406" and "lbl406".
struct Icon
{
    int tag; // 100 × section + position: the names of its pictures
    const char* caption;
    MainCommand command;
};

// Within a section the order of the entries decides the place in the grid; fillSection counts the
// matches and does not look at the last two digits of the tag.
constexpr Icon kIcons[] = {
    {101, "客户资料维护", MainCommand::CustomerManager},
    {102, "客户资料查询", MainCommand::CustomerList},
    {103, "交流记录查询", MainCommand::ContactSearch},
    {104, "客户类型统计", MainCommand::CustomerTypeStats},
    {105, "按企业分类", MainCommand::CompanyGrouping},
    {106, "来去电查询", MainCommand::CallLog},
    {107, "客户分类设置", MainCommand::Directories},
    {201, "单条发送短信", MainCommand::SendOneSms},
    {202, "按组群发短信", MainCommand::GroupSend},
    {203, "已收短信", MainCommand::ReceivedSms},
    {204, "已发短信", MainCommand::SentSms},
    {205, "下载短信息", MainCommand::DownloadSms},
    {206, "短信库", MainCommand::SmsLibrary},
    {207, "导入号码群发短信", MainCommand::NumberListSms},
    {401, "商品信息", MainCommand::GoodsLibrary},
    {402, "产品入库", MainCommand::Purchases},
    {403, "销售登记", MainCommand::SaleEntry},
    {404, "销售管理", MainCommand::SalesList},
    {405, "销售统计", MainCommand::SalesStats},
    {406, "销售明细查询", MainCommand::SaleLineSearch},
    {407, "利润分析", MainCommand::ProfitAnalysis},
    {408, "供应商信息", MainCommand::Providers},
    {501, "支出项目维护", MainCommand::ExpenseItems},
    {502, "支出管理", MainCommand::Expenses},
    {503, "支出项目统计", MainCommand::ExpenseStats},
    {504, "月份支出统计", MainCommand::MonthlyExpenses},
    {505, "其它收入管理", MainCommand::OtherIncome},
    {601, "网络客服辅助工具", MainCommand::QuickChat},
    {602, "打印信封", MainCommand::Envelopes},
    {603, "打印快递单", MainCommand::Waybills},
    {604, "打印支票", MainCommand::Cheques},
    {605, "电话手机来路查询", MainCommand::NumberOrigin},
    {606, "万年历", MainCommand::PerpetualCalendar},
    {607, "日志记事本", MainCommand::Notebook},
};

// The deny flag that switches an icon off, empty when none does.
QString denyFlagOf(int tag)
{
    // Whole sections first: each tag from 200 to 299 gives L5, each from 500 to 599 gives L16. The
    // second switch handles single goods icons, so 406 gives L10, while 401 falls through to the
    // empty answer and no flag can switch it off.
    switch (tag / 100) {
    case 2:
        return QStringLiteral("L5");
    case 5:
        return QStringLiteral("L16");
    default:
        break;
    }
    switch (tag) {
    case 402:
        return QStringLiteral("L7");
    case 404:
        return QStringLiteral("L15");
    case 405:
    case 406:
    case 407:
        return QStringLiteral("L10");
    case 408:
        return QStringLiteral("L13");
    default:
        return {};
    }
}

// Help pages of the maker's web site, in the right panel.
struct HelpLink
{
    const char* name;
    const char* text;
    const char* url;
};
// These open web pages and no command, so buildRightPanel does not bind them and they stay enabled
// whatever is registered.
constexpr HelpLink kHelpLinks[] = {
    {"link704", "手机设置方法", "http://www.orvane.cn/help/mobilesetup.html"},
    {"link705", "无线座机设置方法", "http://www.orvane.cn/help/fwtsetup.html"},
    {"link706", "导入客户资料方法", "http://www.orvane.cn/help/importcustom.html"},
};

// Names, commands and texts of the counters are three lists read with the same index, which is 3 ×
// group + period. Index 7 is group 2 (sales) and period 1 (week) in each of them; an entry moved
// in one list has to move in the others.
const char* const kCounterNames[12] = {"lblTodayCustom", "lblWeekCustom", "lblMonthCustom", "lblTodayHis", "lblWeekHis",
    "lblMonthHis", "lblTodaySale", "lblWeekSale", "lblMonthSale", "lblTodaySms", "lblWeekSms", "lblMonthSms"};
constexpr MainCommand kCounterCommands[12]
    = {MainCommand::TodayCustomers, MainCommand::WeekCustomers, MainCommand::MonthCustomers, MainCommand::TodayContacts,
        MainCommand::WeekContacts, MainCommand::MonthContacts, MainCommand::TodaySales, MainCommand::WeekSales,
        MainCommand::MonthSales, MainCommand::TodaySms, MainCommand::WeekSms, MainCommand::MonthSms};
const char* const kCounterTexts[12] = {"今天新增客户", "本周新增客户", "本月新增客户", "今天交流记录", "本周交流记录",
    "本月交流记录", "今天销售记录", "本周销售记录", "本月销售记录", "今天已发短信", "本周已发短信", "本月已发短信"};

// Used both when a counter is built and when it is counted again, so the caption looks the same
// before and after. Index 0 with 5 gives "今天新增客户（5）".
QString counterText(int index, int n)
{
    return QString::fromUtf8(kCounterTexts[index]) + QStringLiteral("（%1）").arg(n);
}

// Grid steps of the icon area in pixels: fillSection places icons by the first two, and the
// minimum size of pcenter is worked out from them. Changing one changes both.
constexpr int kColumnWidth = 144;
constexpr int kRowHeight = 118;
constexpr int kHelpHeight = 97;

} // namespace

// Starts reading the pictures while the program does other work before the window is built. QImage
// is used because a QPixmap belongs to the GUI thread; image() converts on that thread. A second
// call while a result is still waiting does nothing.
void TFMainFrm::decodePicturesAside()
{
    if (g_decoding)
        return;
    // Has to run before the worker starts, which lists the resource folder at once. The
    // constructor repeats it for a start without this function.
    Q_INIT_RESOURCE(MainImages);
    g_decoding = std::async(std::launch::async, [] {
        QHash<QString, QImage> pictures;
        const QDir folder(QStringLiteral(":/main/"));
        // A section's icons and the pictures of a pointer over an icon or a click come later, as they are needed.
        static const QRegularExpression later(QStringLiteral("^a\\d+|(enter|over|click)$"));
        for (const QString& file : folder.entryList({QStringLiteral("*.png")}, QDir::Files)) {
            const QString name = QFileInfo(file).completeBaseName();
            if (!name.contains(later))
                pictures.insert(name, QImage(folder.filePath(file)));
        }
        return pictures;
    });
}

// The order of the steps carries meaning. Menus and tray come before the lock and the user's
// rights, which look up actions by name; the hot keys come after both, and syncHotKeys does
// nothing until m_hotKeys exists; the counters come last, when their labels are there.
TFMainFrm::TFMainFrm(QWidget* parent)
    : QMainWindow(parent)
{
    Q_INIT_RESOURCE(MainImages);
    setObjectName(QStringLiteral("TFMainFrm"));
    setWindowIcon(QIcon(image(QStringLiteral("tray0"))));
    // The window lives on in the tray; only the exit command ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // File names are appended to this path without a separator in between, so it has to end with
    // one.
    m_applicationPath = DM_ADOConn->getApplicationPath();

    FMainColor = QColor(2, 85, 198);
    // The normal text colour, taken before a label is recoloured. The leave handlers put it back.
    FOldColor = palette().color(QPalette::WindowText);

    auto* central = new QWidget(this);
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(buildLeftColumn(central));
    auto* middle = new QVBoxLayout;
    middle->setContentsMargins(8, 6, 8, 4);
    middle->setSpacing(4);
    middle->addWidget(buildTopStrip(central));
    pcenter = new QWidget(central);
    pcenter->setObjectName(QStringLiteral("pcenter"));
    // Room for four columns and two rows: 48 + 3 × 144 + 96 = 576 wide and 32 + 118 + 100 = 250
    // high. The goods section, with eight icons, fills exactly this grid.
    pcenter->setMinimumSize(48 + 3 * kColumnWidth + 96, 32 + kRowHeight + 100);
    middle->addWidget(pcenter, 1);
    auto* help = new HelpBrowser(central);
    help->available = [this](const QString& need) { return isAvailable(need); };
    EmbeddedWB1 = help;
    EmbeddedWB1->setObjectName(QStringLiteral("EmbeddedWB1"));
    EmbeddedWB1->setFixedHeight(kHelpHeight);
    // A link to a web page goes to the desktop's browser and does not replace the help page in
    // this small pane.
    EmbeddedWB1->setOpenExternalLinks(true);
    EmbeddedWB1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EmbeddedWB1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Set on the viewport as well, since that is the widget the right click lands on.
    // PreventContextMenu also keeps the click from being handed on to the parent.
    EmbeddedWB1->setContextMenuPolicy(Qt::PreventContextMenu);
    EmbeddedWB1->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    EmbeddedWB1->setToolTip(QStringLiteral("上方空白区域右键菜单可以设置显示或者隐藏帮助内容"));
    middle->addWidget(EmbeddedWB1);
    middle->addWidget(buildCounters(central));
    body->addLayout(middle, 1);
    body->addWidget(buildRightPanel(central));

    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTopBar(central));
    outer->addLayout(body, 1);
    setCentralWidget(central);

    N_Helptip = new QAction(this);
    N_Helptip->setObjectName(QStringLiteral("N_Helptip"));
    connect(N_Helptip, &QAction::triggered, this, &TFMainFrm::N_HelptipClick);
    pcenter->setContextMenuPolicy(Qt::ActionsContextMenu);
    pcenter->addAction(N_Helptip);

    // The phone link writes the panel; without it there is nothing being set up.
    m_statusPanel0
        = new QLabel(hasCommand(MainCommand::Outbox) ? QStringLiteral("正在初始化相关端口......") : QString(), this);
    m_statusPanel0->setObjectName(QStringLiteral("SB_Main0"));
    m_statusPanel1 = new QLabel(this);
    m_statusPanel1->setObjectName(QStringLiteral("SB_Main1"));
    m_statusPanel1->setAlignment(Qt::AlignCenter);
    m_statusPanel1->setMinimumWidth(160);
    statusBar()->setObjectName(QStringLiteral("SB_Main"));
    statusBar()->addWidget(m_statusPanel0, 1);
    statusBar()->addPermanentWidget(m_statusPanel1);

    buildMenus();
    buildTray();
    // Needed before the window title below, which asks it for shareMark.
    m_database = new DatabaseCommands(this);
    m_cardReader = new CardReader(this, [this](const QString& number) { FindCustomByCardNo(number); });
    m_lock = new MainLock(this, CoolTrayIcon1, findChild<QAction*>(QStringLiteral("N_LockSetup")),
        findChild<QAction*>(QStringLiteral("N_LockMain")), [this] { return trayAvailable(); });

    applyLoggedInUser();
    // A later login (unlock, database switch) may bring another user: his name and rights apply at once.
    connect(DM_ADOConn, &TDM_ADOConn::userLoggedIn, this, [this] {
        // This has to come before fillSection: it clears m_salesCountersDenied for the new user,
        // and filling the goods section then sets the flag again from his rights. The other way
        // round a denial just found would be lost. Refilling also redraws the icons under his deny
        // flags.
        applyLoggedInUser();
        if (m_section > 0)
            fillSection(m_section);
    });

    // The mere presence of the file takes F3 away; its content is not read. It is looked for once,
    // so a change takes effect at the next start.
    FNoF3 = QFile::exists(m_applicationPath + QStringLiteral("f3no.txt"));

    // The company name as the data module read it; an empty one keeps the hint that asks for it.
    if (!DM_ADOConn->getTitleName().trimmed().isEmpty())
        AALTitle->setText(DM_ADOConn->getTitleName());

    setWindowTitle(
        DM_ADOConn->getSOFTNAME() + QStringLiteral("单机版") + DM_ADOConn->getVer() + m_database->shareMark());
    CoolTrayIcon1->setToolTip(DM_ADOConn->getSOFTNAME());

    // Without an update server there is nothing to check.
    if (DM_ADOConn->getCANUPDATE())
        QMetaObject::invokeMethod(
            this, [this] { TFCheckVer::checkUpdateReminder(this); }, Qt::QueuedConnection);
    else
        findChild<QAction*>(QStringLiteral("N_CheckVer"))->setVisible(false);
    m_database->readBackIni();
    // A switch of the database left pending by this file is taken up as soon as the event loop
    // runs. If no opener for SwitchDatabase is registered by then, runCommand does nothing.
    if (QFile::exists(m_applicationPath + QStringLiteral("ChangDBFlag.ini")))
        QMetaObject::invokeMethod(
            this, [this] { runCommand(MainCommand::SwitchDatabase); }, Qt::QueuedConnection);

    m_hotKeys = new GlobalHotKeys(this);
    connect(m_hotKeys, &GlobalHotKeys::activated, this, &TFMainFrm::hotKeyPressed);
    // Read before applyCommands, which registers the hot keys: Ctrl+F1 is taken from other
    // programs only when this setting asks for it, and without the file it stays free.
    m_ctrlF1Wanted = IniFile(m_applicationPath + QStringLiteral("gettelsetup.ini"))
                         .readBool(QStringLiteral("telsec"), QStringLiteral("telid"), false);
    applyCommands();

    statCustom();
    statHis();
    statSell();
    StatAlreadySms();
    StatTotal();
    statTodayTel();
    readHelpTip();

    // The quick search reads its copy of the customers on a worker now, so that no key waits for it.
    if (edtPY->isEnabled())
        m_quickSearch->reload();
    // What every writer of the customers leaves to the main window: the counters, and the backup offer at exit.
    connect(DM_ADOConn, &TDM_ADOConn::customersWritten, this, [this] {
        GIsNeedSave = true;
        statCustom();
        StatTotal();
    });
    DM_ADOConn->SetDirAutoOrNot();

    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { endSession(); });

    resize(964, 660);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    dropDecodedPictures();
}

// Covers a window destroyed without an accepted close; after a normal exit closeEvent has already
// given the keys back.
TFMainFrm::~TFMainFrm()
{
    unregisterHotKeys();
}

// ---------------------------------------------------------------- layout

QWidget* TFMainFrm::buildTopBar(QWidget* parent)
{
    auto* bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("imgbar"));
    bar->setFixedHeight(82);
    bar->setStyleSheet(QStringLiteral("#imgbar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                                      " stop:0 #3d7fd6, stop:1 #13489c); }"));
    const QColor white(Qt::white);

    // The text is a request to fill in the company name. It stays until the constructor or
    // setTitleText puts a real name in its place.
    AALTitle = new HotLabel(QStringLiteral("您的公司名称(请在系统设置里面填写)"), bar);
    AALTitle->setObjectName(QStringLiteral("AALTitle"));
    QFont titleFont = AALTitle->font();
    titleFont.setPointSize(16);
    titleFont.setBold(true);
    AALTitle->setFont(titleFont);
    setTextColour(AALTitle, white);
    // The cast is valid because the label was created as a HotLabel a few lines above; the member
    // only knows it as a plain label.
    static_cast<HotLabel*>(AALTitle)->onDoubleClick = [this] { runCommand(MainCommand::CompanyName); };

    auto* searchCaption = new QLabel(QStringLiteral("快速搜索"), bar);
    setTextColour(searchCaption, white);
    edtPY = new QLineEdit(bar);
    edtPY->setObjectName(QStringLiteral("edtPY"));
    edtPY->setFixedWidth(200);
    edtPY->setToolTip(QStringLiteral("输入姓名或者单位名称或者拼音简称、客户编号、电话手机、QQ这几项的任意一部分，"
                                     "都可以模糊搜索。"));
    SingleLine::guard(edtPY);
    edtPY->setMaxLength(SingleLine::kSearchLength);
    NotProvided::setOwnTip(edtPY, edtPY->toolTip());
    auto* clear = new QToolButton(bar);
    clear->setText(QStringLiteral("×"));
    clear->setAutoRaise(true);
    // Its place is kept while it is hidden: the box does not move when it shows.
    QSizePolicy keepPlace = clear->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    clear->setSizePolicy(keepPlace);
    m_quickSearch = new QuickSearchBox(this, edtPY, clear);

    auto* imgexit = new HotLabel(bar);
    imgexit->setObjectName(QStringLiteral("imgexit"));
    imgexit->setPixmap(image(QStringLiteral("exit")));
    imgexit->setCursor(Qt::PointingHandCursor);
    // Kept in a local of the type HotLabel for the loop below, which needs its handlers;
    // lblshutdown then points to the same object.
    auto* shutdown = new HotLabel(QStringLiteral("退出系统"), bar);
    lblshutdown = shutdown;
    lblshutdown->setObjectName(QStringLiteral("lblshutdown"));
    lblshutdown->setCursor(Qt::PointingHandCursor);
    setTextColour(lblshutdown, white);
    // Picture and text act as one control: both start the exit, and the mouse over either of them
    // turns the text red.
    for (HotLabel* l : {imgexit, shutdown}) {
        l->onClick = [this] { N_exitClick(); };
        l->onEnter = [this] { setTextColour(lblshutdown, Qt::red); };
        l->onLeave = [this] { setTextColour(lblshutdown, Qt::white); };
    }

    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(20, 0, 16, 0);
    // A long name gives way to the search box rather than pushing it out.
    AALTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(AALTitle, 1);
    layout->addWidget(searchCaption);
    layout->addWidget(edtPY);
    layout->addWidget(clear);
    layout->addSpacing(28);
    layout->addWidget(imgexit);
    layout->addWidget(lblshutdown);
    return bar;
}

QWidget* TFMainFrm::buildLeftColumn(QWidget* parent)
{
    auto* column = new QFrame(parent);
    column->setObjectName(QStringLiteral("Pleft"));
    column->setFixedWidth(172);
    column->setStyleSheet(QStringLiteral("#Pleft { background: #e6eef9; border-right: 1px solid #b7c9e2; }"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(11, 14, 11, 10);
    layout->setSpacing(10);

    static const char* const kButtonNames[5]
        = {"imgbtncustom", "imgbtnsms", "imgbtnjxc", "imgbtnpayout", "imgbtnother"};
    for (int i = 0; i < 5; ++i) {
        const Section& s = kSections[i];
        auto* button = new HotLabel(column);
        button->setObjectName(QString::fromLatin1(kButtonNames[i]));
        // The state of the button: 0 is plain, 2 is selected. showSectionHover leaves a button
        // with another value than 0 alone, so the selected one keeps its "click" picture under the
        // mouse.
        button->setProperty("tag", 0);
        button->setFixedSize(150, 40);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(QString::fromUtf8(s.toolTip));
        const QString base = QString::fromLatin1(s.name);
        button->setPixmap(image(base));
        button->onEnter = [this, i] { showSectionHover(i); };
        // Clears the hover only if it still belongs to this button. Should the leave arrive after
        // the next button's enter, it must not take the light off that one.
        button->onLeave = [this, i] {
            if (m_hoveredSection == i)
                showSectionHover(-1);
        };
        // Hands over the section number, not the index: the third button, index 2, selects section
        // 4.
        button->onClick = [this, number = s.number] { selectSection(number); };
        m_sectionButtons[i] = button;
        layout->addWidget(button);
    }
    layout->addStretch(1);

    lblGuerdon = new QLabel(QStringLiteral("奖励："), column);
    lblGuerdon->setObjectName(QStringLiteral("lblGuerdon"));
    lblGuerdon->setVisible(false);
    layout->addWidget(lblGuerdon);
    // Slots 1 to 8 in the upper row, 9 to 18 in the lower one.
    for (const auto& [first, count] : {std::pair {0, 8}, std::pair {8, 10}}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        for (int i = first; i < first + count; ++i) {
            auto* slot = new QLabel(column);
            slot->setObjectName(QStringLiteral("Image%1").arg(i + 1));
            slot->setFixedSize(16, 16);
            // The two rows fill the indexes 0 to 17, named Image1 to Image18. showReward walks
            // HomeCounters::kRewardSlots entries of this array without a null test, so the slots
            // made here must cover that count.
            m_rewardSlots[i] = slot;
            row->addWidget(slot);
        }
        row->addStretch(1);
        layout->addLayout(row);
    }
    return column;
}

QWidget* TFMainFrm::buildTopStrip(QWidget* parent)
{
    auto* strip = new QFrame(parent);
    strip->setObjectName(QStringLiteral("Panel4"));
    strip->setStyleSheet(
        QStringLiteral("#Panel4 { background: #f4f8fd; border: 1px solid #c9d8ec; border-radius: 4px; }"));
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(10, 4, 10, 4);
    const struct
    {
        const char* name;
        const char* picture;
        const char* text;
        MainCommand command;
    } tiles[] = {
        {"lblTodayTel", "tilein", "今日来电(0)", MainCommand::IncomingCallsToday},
        {"lblTodayCall", "tileout", "今日去电(0)", MainCommand::OutgoingCallsToday},
        {"lblWaitSms", "tilesms", "待发短信(0条)", MainCommand::Outbox},
        {"lblWaitEmail", "tilesale", "销售登记", MainCommand::SaleEntry},
        {"lblShedule", "tileschedule", "日程", MainCommand::Calendar},
    };
    for (const auto& t : tiles) {
        // The picture opens the tile's window as its text does, and lights the text up under the mouse.
        auto* picture = new HotLabel(strip);
        // Derived from the text's name by cutting "lbl": "lblTodayTel" gives "imgTodayTel".
        picture->setObjectName(QStringLiteral("img") + QString::fromLatin1(t.name).mid(3));
        picture->setPixmap(image(QString::fromLatin1(t.picture)));
        auto* label = new HotLabel(QString::fromUtf8(t.text), strip);
        label->setObjectName(QString::fromLatin1(t.name));
        setHoverColours(label);
        // Copied after setHoverColours has filled them. The handlers hold the text label, so the
        // mouse over the picture colours the text and not the picture.
        picture->onEnter = label->onEnter;
        picture->onLeave = label->onLeave;
        for (HotLabel* part : {picture, label}) {
            part->setCursor(Qt::PointingHandCursor);
            // The command is captured by value, because `tiles` is a local array that is gone when
            // the click comes.
            part->onClick = [this, command = t.command] { runCommand(command); };
            // Picture and text are bound separately, so both go grey when the command is not
            // registered.
            bindCommand(part, t.command);
        }
        layout->addWidget(picture);
        layout->addWidget(label);
        layout->addStretch(1);
    }
    lblTodayTel = strip->findChild<QLabel*>(QStringLiteral("lblTodayTel"));
    lblTodayCall = strip->findChild<QLabel*>(QStringLiteral("lblTodayCall"));
    lblWaitSms = strip->findChild<QLabel*>(QStringLiteral("lblWaitSms"));
    return strip;
}

QWidget* TFMainFrm::buildCounters(QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("Panel8"));
    panel->setStyleSheet(
        QStringLiteral("#Panel8 { background: #f4f8fd; border: 1px solid #c9d8ec; border-radius: 4px; }"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(12, 6, 12, 6);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(4);
    // Groups in columns (customers, contacts, sales, messages), periods in rows (today, week, month).
    for (int i = 0; i < 12; ++i) {
        auto* label = new HotLabel(counterText(i, 0), panel);
        label->setObjectName(QString::fromLatin1(kCounterNames[i]));
        label->setCursor(Qt::PointingHandCursor);
        setHoverColours(label);
        label->onClick = [this, command = kCounterCommands[i]] { runCommand(command); };
        bindCommand(label, kCounterCommands[i]);
        m_counters[i] = label;
        // Row i % 3 is the period and column i / 3 the group: index 7, sales of this week, lands
        // in row 1 of column 2.
        grid->addWidget(label, i % 3, i / 3);
    }
    return panel;
}

QWidget* TFMainFrm::buildRightPanel(QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("Panel6"));
    panel->setFixedWidth(180);
    panel->setStyleSheet(QStringLiteral("#Panel6 { background: #eef3fa; border-left: 1px solid #b7c9e2; }"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 14, 10, 10);
    layout->setSpacing(6);

    auto* heading = new QLabel(QStringLiteral("相关设置"), panel);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    for (const auto& [name, text, command] : {std::tuple {"link701", "通讯设置", MainCommand::DeviceSettings},
             std::tuple {"link107", "客户分类设置", MainCommand::Directories}}) {
        QLabel* link = linkLabel(
            QString::fromLatin1(name), QString::fromUtf8(text), [this, command = command] { runCommand(command); });
        bindCommand(link, command);
        layout->addWidget(link);
    }
    for (const HelpLink& h : kHelpLinks) {
        layout->addWidget(linkLabel(QString::fromLatin1(h.name), QString::fromUtf8(h.text),
            [this, url = QString::fromLatin1(h.url)] { openHelpLink(url); }));
    }
    layout->addSpacing(16);

    lblTotal = new QLabel(panel);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setFont(bold);
    layout->addWidget(lblTotal);
    // Pointers to the members let one loop create the four labels and store each in its place.
    // They stay empty until the background count reports.
    for (auto [label, name] : {std::pair {&lblTotalCustom, "lblTotalCustom"}, std::pair {&lblTotalHis, "lblTotalHis"},
             std::pair {&lblTotalSale, "lblTotalSale"}, std::pair {&lblTotalSms, "lblTotalSms"}}) {
        *label = new QLabel(panel);
        (*label)->setObjectName(QString::fromLatin1(name));
        (*label)->setIndent(12);
        layout->addWidget(*label);
    }
    layout->addStretch(1);

    const struct
    {
        const char* name;
        const char* text;
        const char* url;
    } support[] = {
        {"lblHomePage", "访问官方网站", "http://www.orvane.cn/"},
        {"lblOnlineService", "在线客服咨询", "http://www.orvane.cn/kefu/"},
    };
    for (const auto& s : support) {
        auto* label = new HotLabel(QString::fromUtf8(s.text), panel);
        label->setObjectName(QString::fromLatin1(s.name));
        label->setCursor(Qt::PointingHandCursor);
        setHoverColours(label);
        label->onClick = [this, url = QString::fromLatin1(s.url)] { openHelpLink(url); };
        layout->addWidget(label);
    }
    return panel;
}

// Creates the label without a parent; the layout it is added to gives it one. The caller has to
// add it, or nobody owns it.
QLabel* TFMainFrm::linkLabel(const QString& name, const QString& text, std::function<void()> run)
{
    auto* label = new HotLabel(text, nullptr);
    label->setObjectName(name);
    label->setCursor(Qt::PointingHandCursor);
    label->setIndent(8);
    setHoverColours(label);
    label->onClick = std::move(run);
    return label;
}

// Needs a label that really is a HotLabel, as the cast is not checked. It replaces the enter and
// leave handlers, so a label with handlers of its own must set them afterwards.
void TFMainFrm::setHoverColours(QLabel* label)
{
    auto* hot = static_cast<HotLabel*>(label);
    // A disabled link keeps the greyed look of its palette.
    hot->onEnter = [this, label] {
        if (label->isEnabled())
            setTextColour(label, FMainColor);
    };
    hot->onLeave = [this, label] {
        if (label->isEnabled())
            setTextColour(label, FOldColor);
    };
}

void TFMainFrm::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu_Sms"));
    // For items that work without a registered opener. They are not bound, so applyCommands does
    // not touch them.
    const auto item = [this](QMenu* menu, const char* name, const QString& text, std::function<void()> run) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    // An item that opens the window of a command.
    const auto command = [this](QMenu* menu, const char* name, const QString& text, MainCommand command) {
        QAction* a = menu->addAction(text);
        // The names are more than labels: other methods find actions by them with findChild,
        // partly without a null test, and the `data-needs` of the help pages refer to them.
        // Renaming one means following it there.
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, command] { runCommand(command); });
        bindCommand(a, command);
        return a;
    };
    QMenu* file = bar->addMenu(QStringLiteral("文件管理(&F)"));
    file->setObjectName(QStringLiteral("N_File"));
    command(file, "N_import", QStringLiteral("导入客户资料(&I)"), MainCommand::ImportCustomers);
    command(file, "N_ChangeDB", QStringLiteral("切换数据库(&G)"), MainCommand::SwitchDatabase);
    // Named so that applyLoggedInUser can hide it together with the backup and restore items;
    // otherwise two separators would meet.
    file->addSeparator()->setObjectName(QStringLiteral("N_backSeparator"));
    command(file, "N_backDB", QStringLiteral("备份数据库(&B)"), MainCommand::Backup);
    command(file, "N_restoreDB", QStringLiteral("恢复数据库(&R)"), MainCommand::Restore);
    file->addSeparator();
    item(file, "N_UserRight", QStringLiteral("管理用户权限(&U)"), [this] {
        FManUserRight = new TFManUserRight(this);
        FManUserRight->ShowModal();
    });
    item(file, "N_changePass", QStringLiteral("修改密码(&C)"), [this] {
        FChangePass = new TFChangePass(this);
        FChangePass->ShowModal();
    });
    file->addSeparator();
    command(file, "N_InputCardSN", QStringLiteral("查询会员卡号"), MainCommand::CardNumber);
    file->addSeparator();
    command(file, "N_ImportTaobaoB", QStringLiteral("导入淘宝买家资料"), MainCommand::ImportShopBuyers);
    command(file, "N_OrderFromClipboard", QStringLiteral("从剪贴板读取订单"), MainCommand::OrderFromClipboard)
        ->setToolTip(
            QStringLiteral("在浏览器中选中或复制订单详情页后点此（或按Ctrl+F2）读取买家资料；读取后剪贴板将被清空。"));
    file->addSeparator();
    command(file, "N_SimBook", QStringLiteral("手机号码薄"), MainCommand::PhoneBookDownload);
    file->addSeparator();
    item(file, "N_exit", QStringLiteral("退出系统(&X)"), [this] { N_exitClick(); });

    QMenu* setup = bar->addMenu(QStringLiteral("系统设置(&S)"));
    setup->setObjectName(QStringLiteral("N_setup"));
    command(setup, "N_comSetup", QStringLiteral("通讯设置(&C)"), MainCommand::DeviceSettings);
    command(setup, "N_companyName", QStringLiteral("公司名称设置"), MainCommand::CompanyName);
    m_setupMenu = setup;
    // A tray may come or go while the program runs.
    connect(setup, &QMenu::aboutToShow, this, &TFMainFrm::placeTrayCommands);

    QMenu* help = bar->addMenu(QStringLiteral("帮助(&H)"));
    help->setObjectName(QStringLiteral("N_help"));
    item(help, "N_helpTopic", QStringLiteral("帮助主题(&T)"), [this] { N_helpTopicClick(); });
    command(help, "N_CheckVer", QStringLiteral("检测新版本(&C)"), MainCommand::CheckUpdate);
    help->addSeparator();
    command(help, "N_about", QStringLiteral("关于(&A)"), MainCommand::About);
    // Disabled items say why in their tips.
    for (QMenu* menu : {file, setup, help}) {
        menu->setToolTipsVisible(true);
        // The mouse leaves the section buttons unseen while a menu holds it.
        connect(menu, &QMenu::aboutToShow, this, [this] { showSectionHover(-1); });
    }
}

void TFMainFrm::buildTray()
{
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [this](const char* name, const QString& text, std::function<void()> run) {
        QAction* a = PopupMenu1->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    // `item` is captured by reference, which is fine as this helper is used only inside the
    // method. The function passed on holds `command` by value, since it outlives the method.
    const auto command = [this, &item](const char* name, const QString& text, MainCommand command) {
        bindCommand(item(name, text, [this, command] { runCommand(command); }), command);
    };
    item("NTrayopen", QStringLiteral("打开(&O)"), [this] { openFromTray(); });
    PopupMenu1->addSeparator();
    command("N_LockSetup", QStringLiteral("锁定界面设置(&S)"), MainCommand::LockSettings);
    command("N_LockMain", QStringLiteral("立即锁定界面(&L)"), MainCommand::LockNow);
    PopupMenu1->addSeparator();
    command("NTrayAbout", QStringLiteral("关于(&A)"), MainCommand::About);
    item("NTrayExit", QStringLiteral("退出(&X)"), [this] { N_exitClick(); });
    PopupMenu1->setToolTipsVisible(true);
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { showSectionHover(-1); });

    CoolTrayIcon1 = new QSystemTrayIcon(QIcon(image(QStringLiteral("tray0"))), this);
    CoolTrayIcon1->setObjectName(QStringLiteral("CoolTrayIcon1"));
    CoolTrayIcon1->setContextMenu(PopupMenu1);
    // A right click reports a reason of its own and shows the context menu, so only a click and a
    // double click open the window.
    connect(CoolTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            openFromTray();
    });
    if (trayAvailable())
        CoolTrayIcon1->show();
    // Without a tray the lock commands have to be reachable from the start. This needs
    // m_setupMenu, so buildMenus has to run before buildTray.
    placeTrayCommands();
}

void TFMainFrm::placeTrayCommands()
{
    // The same actions as in the tray menu: the lock disables them in both places.
    const QList<QAction*> lockCommands {
        findChild<QAction*>(QStringLiteral("N_LockSetup")), findChild<QAction*>(QStringLiteral("N_LockMain"))};
    // Tells whether an earlier call has already moved the commands. With it the method can be
    // called as often as needed: if tray and menu already agree, neither branch is taken and no
    // item appears twice.
    const bool inMenu = m_setupMenu->actions().contains(lockCommands.first());
    if (!trayAvailable() && !inMenu) {
        m_trayCommandsSeparator = m_setupMenu->addSeparator();
        m_setupMenu->addActions(lockCommands);
    } else if (trayAvailable() && inMenu) {
        // removeAction takes the items out of this menu without deleting them; they still belong
        // to the tray menu. The separator was made for this menu alone, so it is deleted, and the
        // pointer is cleared for the next round.
        for (QAction* a : lockCommands)
            m_setupMenu->removeAction(a);
        delete m_trayCommandsSeparator;
        m_trayCommandsSeparator = nullptr;
    }
}

// ---------------------------------------------------------------- services

QString TFMainFrm::getUserName() const
{
    return DM_ADOConn->GetLogUserName();
}

void TFMainFrm::setStatusText(const QString& text)
{
    m_statusPanel0->setText(text);
}

QString TFMainFrm::statusText() const
{
    return m_statusPanel0->text();
}

void TFMainFrm::setWaitSmsText(const QString& text)
{
    lblWaitSms->setText(text);
}

// The two output values are written only when the answer is true. An unreadable setting shows an
// error code, while no default at all is a normal case and returns false without a message.
bool TFMainFrm::getDefaultClass(int& iClassID, QString& sNodeName)
{
    MainDefaults::Directory directory;
    switch (MainDefaults::readDefaultClass(
        m_applicationPath + QStringLiteral("nodeid.ini"), DM_ADOConn->ADOConn(), &directory)) {
    case MainDefaults::ClassResult::Found:
        iClassID = directory.classId;
        sNodeName = directory.nodeName;
        return true;
    case MainDefaults::ClassResult::Unreadable:
        Msg::plain(QStringLiteral("error code:006"));
        return false;
    case MainDefaults::ClassResult::None:
        break;
    }
    return false;
}

bool TFMainFrm::isAreaCode(const QString& sTelCode) const
{
    return AreaCodes::isAreaCode(m_applicationPath + QStringLiteral("city.xml"), sTelCode);
}

void TFMainFrm::NowPrintCover()
{
    runCommand(MainCommand::Envelopes);
}

// A minimised window needs showNormal, as show() would leave it in the task bar. Raising and
// activating bring it in front of the windows of other programs as far as the desktop allows it.
void TFMainFrm::ShowMainForm()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

// Goes to the lock and not straight to ShowMainForm, so that a click on the tray icon cannot
// bypass a locked window.
void TFMainFrm::openFromTray()
{
    m_lock->openFromTray();
}

void TFMainFrm::setBackFlag(int aFlag, const QString& InitDir)
{
    m_database->setBackFlag(aFlag, InitDir);
}

void TFMainFrm::setChangedDB(const QString& sFile)
{
    m_database->setChangedDB(sFile);
}

bool TFMainFrm::isZipFile(const QString& sFileName)
{
    return DatabaseCheck::isZipFile(sFileName);
}

void TFMainFrm::readBackIni()
{
    m_database->readBackIni();
}

void TFMainFrm::setTitleText(const QString& name)
{
    AALTitle->setText(name);
}

// ---------------------------------------------------------------- counters

void TFMainFrm::showCountError(const QString& error)
{
    Msg::error(error, AppInfo::title());
}

namespace {
// Writes three neighbouring labels, so `first` has to be the start of a group: 0 customers, 3
// contacts, 6 sales, 9 messages.
void showPeriodCounts(const std::array<QLabel*, 12>& labels, int first, const HomeCounters::PeriodCounts& n)
{
    labels[first]->setText(counterText(first, n.today));
    labels[first + 1]->setText(counterText(first + 1, n.week));
    labels[first + 2]->setText(counterText(first + 2, n.month));
}
} // namespace

// Counts on the calling thread with the window's own connection. If the count fails, the error is
// shown and the labels keep their last numbers. The periods are worked out anew at each call, so a
// program left running past midnight counts for the new day.
void TFMainFrm::statCustom()
{
    QString error;
    const auto n = HomeCounters::countPeriods(
        DM_ADOConn->ADOConn(), HomeCounters::Group::Customers, HomeCounters::Periods::of(Clock::today()), &error);
    if (!n)
        return showCountError(error);
    showPeriodCounts(m_counters, 0, *n);
}

void TFMainFrm::statHis()
{
    // Counted with the totals, on their thread.
    countInBackground();
}

// The month's sales also decide the reward marks in the left column, so a new count redraws them
// too.
void TFMainFrm::statSell()
{
    QString error;
    const auto n = HomeCounters::countPeriods(
        DM_ADOConn->ADOConn(), HomeCounters::Group::Sales, HomeCounters::Periods::of(Clock::today()), &error);
    if (!n)
        return showCountError(error);
    showPeriodCounts(m_counters, 6, *n);
    showReward(n->month);
}

void TFMainFrm::StatAlreadySms()
{
    QString error;
    const auto n = HomeCounters::countPeriods(
        DM_ADOConn->ADOConn(), HomeCounters::Group::Messages, HomeCounters::Periods::of(Clock::today()), &error);
    if (!n)
        return showCountError(error);
    showPeriodCounts(m_counters, 9, *n);
}

// The heading appears at once; the four numbers below it follow when the background count is done.
void TFMainFrm::StatTotal()
{
    lblTotal->setText(QStringLiteral("到目前总共："));
    countInBackground();
}

void TFMainFrm::countInBackground()
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    if (!db.isOpen())
        return showCountError(QStringLiteral("数据库未连接。"));
    // The totals scan whole tables and the contact records look up their customers: they are counted on a thread
    // of their own, and the labels follow.
    auto* totals = findChild<HomeCounters::TotalsCounter*>(QString(), Qt::FindDirectChildrenOnly);
    // One counter object serves the window for good. It is found again by its type among the
    // direct children, so the signals are connected once and a result does not arrive twice.
    if (!totals) {
        totals = new HomeCounters::TotalsCounter(this);
        connect(totals, &HomeCounters::TotalsCounter::counted, this, [this](const HomeCounters::Background& n) {
            // Contact records come with this answer and not from statHis itself, so the labels 3
            // to 5 change together with the totals.
            showPeriodCounts(m_counters, 3, n.history);
            lblTotalCustom->setText(QStringLiteral("客户：%1 人").arg(n.totals.customers));
            lblTotalHis->setText(QStringLiteral("交流：%1 次").arg(n.totals.history));
            lblTotalSale->setText(QStringLiteral("销售：%1 笔").arg(n.totals.sales));
            lblTotalSms->setText(QStringLiteral("发送短信：%1 条").arg(n.totals.messages));
            FTotalSaleNum = n.totals.sales;
        });
        connect(totals, &HomeCounters::TotalsCounter::failed, this,
            [this](const QString& error) { showCountError(error); });
    }
    // Passes the database file and not the connection: Qt allows a connection to be used only in
    // the thread that made it, so the counting side needs one of its own.
    totals->request(Db::fileOf(db), HomeCounters::Periods::of(Clock::today()));
}

void TFMainFrm::statTodayTel()
{
    QString error;
    const auto n = HomeCounters::countCalls(DM_ADOConn->ADOConn(), Clock::today(), &error);
    if (!n)
        return showCountError(error);
    lblTodayTel->setText(QStringLiteral("今日来电(%1)").arg(n->incoming));
    lblTodayCall->setText(QStringLiteral("今日去电(%1)").arg(n->outgoing));
}

// Writes every slot, empty ones included, so marks of a higher earlier count disappear. The
// caption is hidden at 0 sales. The "mark" property says in words which picture a slot shows.
void TFMainFrm::showReward(int monthSales)
{
    lblGuerdon->setVisible(monthSales > 0);
    const auto strip = HomeCounters::rewardStrip(monthSales);
    for (int i = 0; i < HomeCounters::kRewardSlots; ++i) {
        QLabel* slot = m_rewardSlots[i];
        switch (strip[i]) {
        case HomeCounters::RewardMark::Diamond:
            slot->setPixmap(image(QStringLiteral("diamond")));
            slot->setProperty("mark", QStringLiteral("diamond"));
            break;
        case HomeCounters::RewardMark::Coin:
            slot->setPixmap(image(QStringLiteral("money")));
            slot->setProperty("mark", QStringLiteral("money"));
            break;
        case HomeCounters::RewardMark::None:
            slot->clear();
            slot->setProperty("mark", QString());
            break;
        }
    }
}

// ---------------------------------------------------------------- sections and commands

void TFMainFrm::showSectionHover(int index)
{
    // One button at most looks hovered: a leave lost under a menu or a modal window must not leave two.
    m_hoveredSection = index;
    // An index of -1 matches no button and so puts each unselected one back to its plain picture.
    // With index 2 the goods button gets "jxcover" and the others their base picture.
    for (int i = 0; i < 5; ++i) {
        QLabel* button = m_sectionButtons[i];
        if (button->property("tag").toInt() != 0)
            continue;
        const QString base = QString::fromLatin1(kSections[i].name);
        button->setPixmap(image(i == index ? base + QStringLiteral("over") : base));
    }
}

// Takes the section number. For 4 the button at index 2 gets tag 2 and the picture "jxcclick", and
// the button that had tag 2 before goes back to 0 and its base picture. Selecting the same section
// again just fills it anew.
void TFMainFrm::selectSection(int section)
{
    for (int i = 0; i < 5; ++i) {
        QLabel* button = m_sectionButtons[i];
        const bool selected = kSections[i].number == section;
        const QString base = QString::fromLatin1(kSections[i].name);
        if (selected) {
            button->setProperty("tag", 2);
            button->setPixmap(image(base + QStringLiteral("click")));
        } else if (button->property("tag").toInt() == 2) {
            button->setProperty("tag", 0);
            button->setPixmap(image(base));
        }
    }
    fillSection(section);
}

void TFMainFrm::fillSection(int section)
{
    // Set first, because loadHelpPage, reached at the end of this method, picks the page by it.
    m_section = section;
    // Deleted at once and not later: applyIconStates walks the labels of pcenter right after this,
    // and isAvailable finds them by name, so old ones must not be there. findChildren returns a
    // list of its own, which makes deleting in the loop possible.
    for (QLabel* old : pcenter->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        delete old;

    int position = 0;
    for (const Icon& c : kIcons) {
        if (c.tag / 100 != section)
            continue;
        ++position;
        const int tag = c.tag;
        const QString name = QStringLiteral("a%1").arg(tag);
        // Four icons to a row. Tag 406 is the sixth of its section: (6 - 1) % 4 = 1 gives left =
        // 48 + 144 = 192, and (6 - 1) / 4 = 1 in the next line gives top = 32 + 118 = 150.
        const int left = 48 + kColumnWidth * ((position - 1) % 4);
        const int top = 32 + kRowHeight * ((position - 1) / 4);

        auto* picture = new HotLabel(pcenter);
        picture->setObjectName(QStringLiteral("img%1").arg(tag));
        picture->setProperty("tag", tag);
        picture->setPixmap(image(name));
        picture->setGeometry(left, top, 64, 64);
        picture->setCursor(Qt::PointingHandCursor);

        auto* caption = new HotLabel(QString::fromUtf8(c.caption), pcenter);
        caption->setObjectName(QStringLiteral("lbl%1").arg(tag));
        caption->setProperty("tag", tag);
        QFont f = caption->font();
        f.setPointSize(11);
        f.setBold(true);
        caption->setFont(f);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Centres the caption under the picture, whose middle is at left + 32. With left = 48 the
        // caption runs from 8 to 152, and its middle is 80 as well.
        caption->setGeometry(left + 32 - kColumnWidth / 2, top + 70, kColumnWidth, caption->sizeHint().height());
        caption->setCursor(Qt::PointingHandCursor);

        // A disabled icon (denied, or its window not there) keeps its plain look under the mouse.
        const auto enter = [this, picture, caption, name] {
            if (!picture->isEnabled())
                return;
            picture->setPixmap(image(name + QStringLiteral("enter")));
            setTextColour(caption, FMainColor);
        };
        const auto leave = [this, picture, caption, name] {
            if (!picture->isEnabled())
                return;
            picture->setPixmap(image(name));
            setTextColour(caption, FOldColor);
        };
        // Picture and caption share the handlers, so they light up and react as one icon.
        for (HotLabel* l : {picture, caption}) {
            l->onEnter = enter;
            l->onLeave = leave;
            l->onClick = [this, tag] { runIcon(tag); };
            // Children added to a parent that is already visible stay hidden until they are shown.
            l->show();
        }
    }
    // The rights and commands applied first: the help page shows the tips of what is there.
    applySectionRights(section);
}

void TFMainFrm::applySectionRights(int section)
{
    // The flag is read when the goods section is filled and is kept when another section is
    // chosen. applyLoggedInUser clears it.
    if (section == 4)
        m_salesCountersDenied = DM_ADOConn->getRightByL(QStringLiteral("L15"));
    refreshCommands();
}

// The help page comes last, since its tips ask isAvailable, which reads the enabled state the two
// calls before have just set.
void TFMainFrm::refreshCommands()
{
    applyIconStates();
    applyCommands();
    loadHelpPage();
}

void TFMainFrm::applyIconStates()
{
    // A disabled label gets no clicks.
    for (QLabel* l : pcenter->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A label without the property gives 0, which belongs to no icon, and is passed over.
        const int tag = l->property("tag").toInt();
        const std::optional<MainCommand> command = iconCommand(tag);
        if (!command)
            continue;
        const QString flag = denyFlagOf(tag);
        const bool denied = !flag.isEmpty() && DM_ADOConn->getRightByL(flag);
        // The denial below comes after this call, so it wins even when the command is registered.
        NotProvided::mark(l, hasCommand(*command));
        if (denied)
            l->setEnabled(false);
    }
}

// For controls that live as long as the window. The icons of a section are not bound here, because
// fillSection deletes and recreates them; applyIconStates looks after those.
void TFMainFrm::bindCommand(QObject* control, MainCommand command)
{
    m_commandControls.append({control, command});
}

// Brings controls and hot keys in line with what is registered now. It can be repeated at will and
// is run after each registration, login and section change.
void TFMainFrm::applyCommands()
{
    // The quick search opens the cards of the customer book.
    NotProvided::mark(edtPY, bool(CustomerOpeners::get().edit));
    for (const auto& [control, command] : std::as_const(m_commandControls)) {
        if (auto* action = qobject_cast<QAction*>(control))
            NotProvided::mark(action, hasCommand(command));
        else if (auto* widget = qobject_cast<QWidget*>(control))
            NotProvided::mark(widget, hasCommand(command));
    }
    // Sales counters stay off for a user denied the sales list once he opened the goods section.
    if (m_salesCountersDenied) {
        // The indexes 6 to 8 are the sales group. This has to follow the loop above, which judges
        // these labels by their commands alone and knows nothing of the denial.
        for (int i = 6; i < 9; ++i)
            m_counters[i]->setEnabled(false);
    }
    syncHotKeys();
}

namespace {
// A static inside a function, so it is ready at the first call, and openers can register before a
// window exists.
QHash<MainCommand, std::function<void()>>& commands()
{
    static QHash<MainCommand, std::function<void()>> registered;
    return registered;
}

// Registrations made while there is no window change only the table; the constructor reads it when
// it calls applyCommands.
void commandsChanged()
{
    if (FMainFrm)
        FMainFrm->refreshCommands();
}
} // namespace

// A second registration of the same command replaces the first. `run` must be callable: hasCommand
// looks only for the entry, and an empty function would throw when the command is run.
void TFMainFrm::setCommand(MainCommand command, std::function<void()> run)
{
    commands().insert(command, std::move(run));
    commandsChanged();
}

bool TFMainFrm::hasCommand(MainCommand command)
{
    return commands().contains(command);
}

// Leaves the window standing with its commands switched off; the refresh also gives their hot keys
// back to other programs.
void TFMainFrm::clearCommands()
{
    commands().clear();
    commandsChanged();
}

std::optional<MainCommand> TFMainFrm::iconCommand(int tag)
{
    for (const Icon& icon : kIcons) {
        if (icon.tag == tag)
            return icon.command;
    }
    return std::nullopt;
}

// The common way for clicks, menu items and hot keys. An unregistered command is ignored without a
// message, so callers need not ask hasCommand first.
void TFMainFrm::runCommand(MainCommand command)
{
    const auto registered = commands().constFind(command);
    if (registered == commands().constEnd())
        return;
    // A copy: the command may replace the registrations while it runs.
    const std::function<void()> run = *registered;
    run();
}

void TFMainFrm::runIcon(int tag)
{
    if (const std::optional<MainCommand> command = iconCommand(tag))
        runCommand(*command);
}

void TFMainFrm::openHelpLink(const QString& url)
{
    OpenAddress::open(QUrl(url));
}

// ---------------------------------------------------------------- help pane

void TFMainFrm::readHelpTip()
{
    FHideHelpTip = IniFile(m_applicationPath + QStringLiteral("hidetip.ini"))
                       .readBool(QStringLiteral("tip"), QStringLiteral("hidetip"), false);
    // The item names what a click will do, not the present state: while the tips are hidden it
    // offers to show them.
    N_Helptip->setText(FHideHelpTip ? QStringLiteral("显示下方小提示") : QStringLiteral("隐藏下方小提示"));
    EmbeddedWB1->setVisible(!FHideHelpTip);
}

// Section 4 gives "helpjxc.html" in the application folder. A number that is not in the table,
// such as 0 before a section is chosen, gives an empty string.
QString TFMainFrm::helpPageOf(int section) const
{
    for (const Section& s : kSections) {
        if (s.number == section)
            return m_applicationPath + QStringLiteral("help") + QString::fromLatin1(s.name) + QStringLiteral(".html");
    }
    return {};
}

void TFMainFrm::loadHelpPage()
{
    if (FHideHelpTip)
        return;
    // Going through the blank page forces a real reload: setSource with the address already shown
    // would not read the page again, and the tips would keep their old selection. It also leaves
    // the pane empty when the section has no page.
    EmbeddedWB1->setSource(HelpBrowser::blank());
    const QString page = helpPageOf(m_section);
    if (!page.isEmpty() && QFile::exists(page))
        EmbeddedWB1->setSource(QUrl::fromLocalFile(page));
}

void TFMainFrm::N_helpTopicClick()
{
    // The help pages of the application folder, in the desktop's browser: the selected section's, else the first.
    const QString page = helpPageOf(m_section > 0 ? m_section : kSections[0].number);
    OpenAddress::open(QUrl::fromLocalFile(page));
}

void TFMainFrm::N_HelptipClick()
{
    FHideHelpTip = !FHideHelpTip;
    // The flag is turned over before this test because loadHelpPage returns at once while it says
    // hidden. The new state is saved at the end, and readHelpTip picks it up at the next start.
    if (FHideHelpTip) {
        N_Helptip->setText(QStringLiteral("显示下方小提示"));
        EmbeddedWB1->setSource(HelpBrowser::blank());
        EmbeddedWB1->setVisible(false);
    } else {
        N_Helptip->setText(QStringLiteral("隐藏下方小提示"));
        EmbeddedWB1->setVisible(true);
        loadHelpPage();
    }
    IniFile(m_applicationPath + QStringLiteral("hidetip.ini"))
        .writeBool(QStringLiteral("tip"), QStringLiteral("hidetip"), FHideHelpTip);
}

// ---------------------------------------------------------------- hot keys

namespace {
// One table serves three readers: syncHotKeys registers from it, hotKeyPressed finds the command
// by id, and isAvailable matches the key's name. `typing` is handed to registerKey.
struct HotKeyCommand
{
    int id;
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    MainCommand command;
    GlobalHotKeys::Typing typing = GlobalHotKeys::Typing::Untouched;
};
// In the order in which a pressed key is looked up.
constexpr HotKeyCommand kHotKeys[] = {
    // A card is swiped right after F6: the number window gets what was read while it opened.
    {TFMainFrm::HK_F6, Qt::NoModifier, Qt::Key_F6, MainCommand::CardNumber, GlobalHotKeys::Typing::Held},
    {TFMainFrm::HK_CTRLF2, Qt::ControlModifier, Qt::Key_F2, MainCommand::OrderPage},
    {TFMainFrm::HK_CTRLF9, Qt::ControlModifier, Qt::Key_F9, MainCommand::QuickSale},
    // The name is typed right after F2: the new card gets what was typed while it opened.
    {TFMainFrm::HK_F2, Qt::NoModifier, Qt::Key_F2, MainCommand::NewCustomer, GlobalHotKeys::Typing::Held},
    {TFMainFrm::HK_F3, Qt::NoModifier, Qt::Key_F3, MainCommand::CustomerSearch},
    {TFMainFrm::HK_CTRLF1, Qt::ControlModifier, Qt::Key_F1, MainCommand::ScreenDial},
};
} // namespace

// Answers for the names in `data-needs`. Hot keys are compared first, in the form "F6" or
// "Ctrl+F2", then widgets, then actions; an unknown name counts as not available, so its tip is
// dropped. An icon such as "img404" is found only while its section is filled.
bool TFMainFrm::isAvailable(const QString& name) const
{
    for (const HotKeyCommand& k : kHotKeys) {
        if (QKeySequence(QKeyCombination(k.modifiers, k.key)).toString(QKeySequence::PortableText) != name)
            continue;
        if ((k.id == HK_F3 && FNoF3) || (k.id == HK_CTRLF1 && !m_ctrlF1Wanted))
            return false;
        // Says that the key is meant to work, not that it was registered: a key held by another
        // program still counts as available here.
        return hasCommand(k.command);
    }
    if (const auto* w = findChild<QWidget*>(name))
        return w->isEnabled();
    // Visibility counts too, because rights hide menu items and do not disable them: N_backDB is
    // hidden under L12.
    if (const auto* a = findChild<QAction*>(name))
        return a->isEnabled() && a->isVisible();
    return false;
}

// Compares what is wanted with what is registered and changes only the difference. A key that
// could not be taken is tried again at the next call. Once GIsExit is set nothing is registered,
// so keys already given back at exit are not taken again.
void TFMainFrm::syncHotKeys()
{
    if (!m_hotKeys || GIsExit)
        return;
    for (const HotKeyCommand& k : kHotKeys) {
        bool wanted = hasCommand(k.command);
        if (k.id == HK_F3)
            wanted = wanted && !FNoF3;
        else if (k.id == HK_CTRLF1)
            wanted = wanted && m_ctrlF1Wanted;
        // A key another program holds is not reported: it then simply does nothing.
        if (wanted && !m_hotKeys->isRegistered(k.id))
            m_hotKeys->registerKey(k.id, QKeyCombination(k.modifiers, k.key), k.typing);
        else if (!wanted && m_hotKeys->isRegistered(k.id))
            m_hotKeys->unregisterKey(k.id);
    }
}

void TFMainFrm::unregisterHotKeys()
{
    if (!m_hotKeys)
        return;
    // A list apart from kHotKeys: a new hot key has to be added here too, or it stays registered
    // after this call.
    for (int id : {HK_F2, HK_F3, HK_F6, HK_CTRLF2, HK_CTRLF9, HK_CTRLF1})
        m_hotKeys->unregisterKey(id);
}

// Remembers the wish, so later calls of syncHotKeys keep to it. Switching on returns whether the
// key is held now, which is false if another program has it or ScreenDial is not registered. The
// ini file is not written here.
bool TFMainFrm::RegCTRF1(bool AReg)
{
    m_ctrlF1Wanted = AReg;
    if (AReg) {
        syncHotKeys();
        return m_hotKeys->isRegistered(HK_CTRLF1);
    }
    return m_hotKeys->unregisterKey(HK_CTRLF1);
}

bool TFMainFrm::isHotKeyRegistered(int id) const
{
    return m_hotKeys->isRegistered(id);
}

// Hot keys arrive even while the window is hidden or another program is in front, so the user and
// the lock are tested here. Without a user's name, or with the window locked, the key does
// nothing.
void TFMainFrm::hotKeyPressed(int id)
{
    if (GUserName.isEmpty() || m_lock->isLocked())
        return;
    for (const HotKeyCommand& k : kHotKeys) {
        if (k.id == id) {
            runCommand(k.command);
            return;
        }
    }
}

// An error is shown here, and the id is returned in either case, so the caller need not report it
// again.
QString TFMainFrm::quickSaleCustomer()
{
    QString error;
    const QString customId = MainDefaults::quickSaleCustomer(
        m_applicationPath + QStringLiteral("retailconfig.ini"), DM_ADOConn->ADOConn(), &error);
    if (!error.isEmpty())
        Msg::plain(error);
    return customId;
}

// ---------------------------------------------------------------- closing and exit

bool TFMainFrm::trayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

namespace {
// Holds the functions the sending side hands over through setSending. Both are empty until then,
// and askStopSending tests each before calling it.
TFMainFrm::Sending& sending()
{
    static TFMainFrm::Sending s;
    return s;
}
} // namespace

void TFMainFrm::setSending(Sending s)
{
    sending() = std::move(s);
}

bool TFMainFrm::askStopSending()
{
    if (!sending().running || !sending().running())
        return true;
    DealingScope hold;
    if (!Msg::question(QStringLiteral("系统正在处理数据，确定要退出吗？")))
        return false;
    if (sending().stop)
        sending().stop();
    return true;
}

// An ordinary close hides or minimises the window and is then ignored, so the object lives on.
// Only N_exitClick and endSession set GIsExit first and let the event through to the clean-up at
// the end.
void TFMainFrm::closeEvent(QCloseEvent* event)
{
    if (trayAvailable()) {
        if (QSystemTrayIcon::supportsMessages()) {
            CoolTrayIcon1->showMessage(QStringLiteral("Orvane提示您"), QStringLiteral("祝您工作愉快，财源广进！"),
                QSystemTrayIcon::Information, 10000);
        } else {
            Msg::plain(QStringLiteral("code:404"));
        }
        hide();
    } else {
        // Without a tray the hidden window could not be brought back: it goes to the task bar instead.
        showMinimized();
    }

    const bool allowed = askStopSending();
    if (!allowed || !GIsExit) {
        // A refused exit must not let the next click on the close box end the program.
        GIsExit = false;
        event->ignore();
        return;
    }
    // Reached once, on the way out: keys, scheduled backup and lock are wound up while the window
    // still exists.
    unregisterHotKeys();
    m_database->stopScheduledBackup();
    m_lock->programEnding();
    event->accept();
    // Set only now, as Qt looks at it after this handler returns, and an ignored close must not
    // delete the window. Closing the last window does not end the program, because the constructor
    // turned that off; closedForGood reports the end instead.
    setAttribute(Qt::WA_DeleteOnClose);
    emit closedForGood();
}

void TFMainFrm::N_exitClick()
{
    DealingScope hold;
    if (!Msg::question(QStringLiteral("确定要退出吗？")))
        return;
    // No backup is offered that cannot be made; locked, nobody may take the data away; after a restore the old
    // data is gone.
    if (GIsNeedSave && hasCommand(MainCommand::Backup) && !DM_ADOConn->getRightByL(QStringLiteral("L12"))
        && !m_lock->isLocked() && !m_database->hasRestored()
        && Msg::question(
            QStringLiteral("客户资料已变更，现在进行备份吗？\r\n(强烈建议养成定期备份到安全地方的习惯！)")))
        runCommand(MainCommand::Backup);
    // Has to be set before close(), since closeEvent reads it to tell an exit from a click on the
    // close box. If the exit is refused there, closeEvent clears it again.
    GIsExit = true;
    close();
}

// For the end of the desktop session: it skips the two questions of N_exitClick and goes straight
// to closing. A sending that still runs is asked about by closeEvent all the same.
void TFMainFrm::endSession()
{
    GIsExit = true;
    close();
}

// Needs the menus and the right status panel, whose pointers are used untested. Rights hide the
// items, while applyCommands at the end judges whether their commands exist, so the two do not
// undo each other. A true answer of getRightByL means denied: with L12 the backup and restore
// items vanish along with their separator.
void TFMainFrm::applyLoggedInUser()
{
    GUserName = DM_ADOConn->GetLogUserName();
    m_statusPanel1->setText(QStringLiteral("登录用户：") + GUserName);
    const bool noBackup = DM_ADOConn->getRightByL(QStringLiteral("L12"));
    findChild<QAction*>(QStringLiteral("N_backDB"))->setVisible(!noBackup);
    findChild<QAction*>(QStringLiteral("N_restoreDB"))->setVisible(!noBackup);
    findChild<QAction*>(QStringLiteral("N_backSeparator"))->setVisible(!noBackup);
    findChild<QAction*>(QStringLiteral("N_UserRight"))->setVisible(!DM_ADOConn->getRightByL(QStringLiteral("L11")));
    // The goods section switches the sales counters off for a user without sales; the next user starts with them on.
    m_salesCountersDenied = false;
    applyCommands();
}

void TFMainFrm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // A window in front (a modal one, a menu of the tray) takes the mouse without a leave.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        showSectionHover(-1);
}

// Runs at each show, also when the window comes back from the tray, so the place of the lock
// commands and the notice are looked at again every time.
void TFMainFrm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    placeTrayCommands();
    DM_ADOConn->checkNotice();
}

// ---------------------------------------------------------------- member cards

void TFMainFrm::inputCardNumber()
{
    // The key may be pressed while the window sits in the tray, so it is brought up first, and the
    // modal number window has a visible owner.
    ShowMainForm();
    auto* window = new TFInputCardSN(this);
    FInputCardSN = window;
    // Cleared beforehand so that a number from an earlier input cannot be searched again; an empty
    // one is dropped by FindCustomByCardNo.
    GCARDSN.clear();
    if (window->ShowModal() == mrOk)
        FindCustomByCardNo(GCARDSN);
}

// Both the card reader and the number window end up here. Blanks around the number are cut off; an
// empty number, or an incomplete set of customer openers, ends the search without a message.
void TFMainFrm::FindCustomByCardNo(const QString& sCardNo)
{
    const QString number = sCardNo.trimmed();
    if (number.isEmpty() || !CustomerOpeners::complete())
        return;
    QString error;
    // Two rows are enough to tell none, one and several apart: a number carried by three customers
    // gives two ids and opens the list. The number is bound as a parameter, so its characters
    // cannot change the statement.
    QSqlQuery q = Db::query(DM_ADOConn->ADOConn(),
        QStringLiteral("select CustomId from S_CustomInfo where CustomNo = ? limit 2"), {number}, &error);
    if (!error.isEmpty()) {
        Msg::error(QStringLiteral("无法查询会员卡号：") + number + QStringLiteral("\n\r\n\r") + error);
        return;
    }
    QList<int> ids;
    while (q.next())
        ids << q.value(0).toInt();
    // Closes the result before a window opens, so that no read stays open on the database while
    // the user edits there.
    q.finish();
    DealingScope hold;
    // One match opens that card, several open a list filtered by the number, and none offers a new
    // card with the number filled in; if that is declined, nothing happens.
    if (ids.size() == 1) {
        CustomerOpeners::get().edit(this, ids.first(), QStringLiteral("编辑客户资料"));
    } else if (ids.size() > 1) {
        CustomerOpeners::get().listByNumber(this, number);
    } else if (Msg::question(
                   QStringLiteral("卡号：") + number + QStringLiteral("不存在。\n\r\n\r添加该卡号到新记录吗？"))) {
        CustomerOpeners::get().addWithNumber(this, number);
    }
}
