/*
 * Tests the main window's quick search box and its card reader input against a customer database
 * that a fixture builds. QuickSearchTest types into the box and compares the customer ids in the
 * drop-down with those an independent SQL query finds at that moment, also after writes by several
 * routes. CardReaderTest sends key events with chosen timestamps, so that key spacing alone
 * decides whether a number is looked up. Modal windows are answered by handlers that must be armed
 * before the key or click that opens them. In both classes init() builds the main window last and
 * cleanup() deletes it first.
 */
#include "core/CardReader.h"
#include "core/CustomerOpeners.h"
#include "core/InputCardSN.h"
#include "core/MainUnit.h"
#include "core/QuickSearchBox.h"
#include "core/logic/UnitDM.h"
#include "customers/CustomerCommands.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "customers/logic/CustomerBook.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/GridText.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/SqlTrace.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <set>

namespace {

// Asks DM_ADOConn at each call instead of keeping a connection, so the helpers go on working after
// connectTo() has switched to another file.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

/// The customers the quick search must find for a typed text, evaluated by SQL over the file as it is now.
std::set<int> expectedHits(const QString& typed)
{
    // Only a to z are raised, because SQLite's built-in upper() folds ASCII letters only.
    // QString::toUpper() would also change other letters and the two sides could then differ. For
    // example "o'b" becomes "O'B" and Chinese characters stay as they are.
    QString s = typed;
    for (QChar& c : s) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    }
    std::set<int> ids;
    // instr() looks for a plain substring, so % and _ have no special meaning as they would in
    // LIKE. coalesce() turns a null column into an empty text. Names, companies and their PY
    // columns are trimmed before the comparison, while the numbers are compared as stored. The
    // same text is bound once for each of the eight placeholders.
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select CustomId from S_CustomInfo where instr(upper(trim(coalesce(NAMEPY, ''))), ?) > 0 "
                       "or instr(upper(trim(coalesce(COMPANYPY, ''))), ?) > 0 "
                       "or instr(upper(coalesce(CustomNo, '')), ?) > 0 "
                       "or instr(upper(coalesce(ContactTel, '')), ?) > 0 "
                       "or instr(upper(coalesce(mobileNo, '')), ?) > 0 "
                       "or instr(upper(coalesce(userDefField1, '')), ?) > 0 "
                       "or instr(upper(trim(coalesce(CustomName, ''))), ?) > 0 "
                       "or instr(upper(trim(coalesce(CustomCompany, ''))), ?) > 0"),
        {s, s, s, s, s, s, s, s});
    while (q.next())
        ids.insert(q.value(0).toInt());
    return ids;
}

// Looks the box up afresh each time, because some tests delete the main window and create another.
// A main window must exist when this is called.
QLineEdit* box()
{
    return FMainFrm->findChild<QLineEdit*>(QStringLiteral("edtPY"));
}

/// Types a text into the box from empty, as the user does, and answers the customers in the drop-down once the
/// copy they come from is up to date.
std::set<int> typeAndRead(const QString& text)
{
    // Without the clear, a second call would append to the text of the first and search for both
    // together.
    box()->clear();
    box()->setFocus();
    typeText(box(), text);
    // A timeout only warns. The rows present at that moment are still returned, and it is left to
    // the caller's comparison to judge them.
    if (!QTest::qWaitFor([] { return !FMainFrm->quickSearch()->isReading(); }, 20000))
        qWarning("the quick search never read its copy");
    const QuickSearchModel* hits = FMainFrm->quickSearch()->hits();
    // A set, so that callers compare which customers were found and not the order of the rows.
    std::set<int> ids;
    for (int row = 0; row < hits->rowCount(); ++row)
        ids.insert(hits->customIdAt(row));
    return ids;
}

/// Waits until the modal driver gave up looking for its window (nothing modal came).
bool driverTimedOut()
{
    // The flag keeps the first true answer, so the result holds even if a later call of timedOut()
    // were to answer false. The 10 seconds are far longer than the 300 and 500 ms the tests give
    // the driver before they call this.
    bool seen = false;
    return QTest::qWaitFor([&] { return seen = seen || ModalDriver::timedOut(); }, 10000);
}

QString countText()
{
    return FMainFrm->quickSearch()->countLabel()->text();
}

} // namespace

/** The top bar's quick search finds customers as the user types, and follows every change of the customers. */
class QuickSearchTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around each test function, and around each row of a
    // data-driven one, so no test sees customers another one added or changed.
    void init();
    void cleanup();

    void hitsAreThoseOfAFreshQuery_data();
    void hitsAreThoseOfAFreshQuery();
    void hitsFollowEveryWrite();
    void noKeyWaitsForTheCopy();
    void enterOpensTheCardAndTheBoxEmptiesItself();
    void withoutTheCardTheBoxIsNotOffered();
    void boxStaysInPlaceWhenTheClearButtonShows();
    void dropDownShowsItsHitsWhole();

private:
    // Held by pointer so that cleanup() can destroy it at a chosen point, after the windows are
    // gone.
    std::unique_ptr<CustomerFixture> m_fixture;
    int m_dir = -1;
};

// The customers are stored before the main window is created, so it starts with them on file. At
// the end the card reader gets a clock that moves on by 1000 at each reading. However fast the
// test types, its keys then never look like a burst.
void QuickSearchTest::init()
{
    m_fixture = std::make_unique<CustomerFixture>();
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    FMySch = new TFMySch;
    FSmsState = new TFSmsState;
    CustomerCommands::install();
    m_dir = CustomerFixture::addDirectory(QStringLiteral("客户"));
    // The four customers are picked to overlap. 张 stands in the name of the first and the company
    // of the second, "abc" occurs in two companies in different case, and the last one has blanks
    // around its name and company.
    CustomerFixture::addCustomer(QStringLiteral("张三"), m_dir,
        {{"CustomCompany", "abc trading"}, {"mobileNo", "13800001111"}, {"CustomNo", "vip001"},
            {"userDefField1", "556677"}});
    CustomerFixture::addCustomer(QStringLiteral("李四"), m_dir,
        {{"CustomCompany", "北京张记"}, {"ContactTel", "010-87654321"}, {"CustomNo", "VIP002"}});
    CustomerFixture::addCustomer(QStringLiteral("O'Brien 100%"), m_dir, {{"mobileNo", "13911112222"}});
    CustomerFixture::addCustomer(QStringLiteral("  王五  "), m_dir, {{"CustomCompany", "  Abc_Tools "}});
    FMainFrm = new TFMainFrm;
    FMainFrm->show();
    QVERIFY(QTest::qWaitForWindowActive(FMainFrm));
    // The keys of this test come at a person's pace, not a card reader's.
    FMainFrm->cardReader()->setClock([t = qint64(0)]() mutable { return t += 1000; });
}

// Takes things down roughly in the reverse order of init(): the window first, then the objects
// created before it, and the fixture after all of them.
void QuickSearchTest::cleanup()
{
    delete FMainFrm.data();
    delete FSmsState.data();
    delete FMySch.data();
    TFMainFrm::clearCommands();
    m_fixture.reset();
    Clock::reset();
}

void QuickSearchTest::hitsAreThoseOfAFreshQuery_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("atLeast"); // hits a sound search surely has
    QTest::newRow("initials in lower case") << "zs" << 1;
    QTest::newRow("a Chinese character in a name and a company") << "张" << 2;
    QTest::newRow("lower-case part of a lower-case company") << "trading" << 1;
    QTest::newRow("company of either case") << "abc" << 2;
    // Found in 13800001111, 010-87654321 and 13911112222, so three of the four customers must come
    // up.
    QTest::newRow("digit in almost every row") << "1" << 3;
    QTest::newRow("customer number without case") << "vip00" << 2;
    QTest::newRow("QQ") << "5566" << 1;
    QTest::newRow("telephone") << "87654" << 1;
    QTest::newRow("apostrophe") << "o'b" << 1;
    // As a LIKE pattern this would fit any text with a 0 in it, such as 13800001111. Taken
    // literally it fits "O'Brien 100%".
    QTest::newRow("percent is itself") << "0%" << 1;
    // Taken literally this fits only "Abc_Tools" among the companies. As a LIKE wildcard the
    // underscore would also match the blank in "abc trading", and the comparison with the SQL
    // result would fail.
    QTest::newRow("underscore is itself") << "c_t" << 1;
    QTest::newRow("inner blanks of a trimmed name") << "王五" << 1;
    QTest::newRow("nobody") << "不存在的人" << 0;
}

void QuickSearchTest::hitsAreThoseOfAFreshQuery()
{
    QFETCH(QString, typed);
    QFETCH(int, atLeast);
    QVERIFY(box()->isEnabled());
    const std::set<int> hits = typeAndRead(typed);
    const std::set<int> expected = expectedHits(typed);
    QVERIFY2(
        hits == expected, qPrintable(QStringLiteral("%1 hits, %2 expected").arg(hits.size()).arg(expected.size())));
    // Equal sets alone would also pass if both searches found nothing. The lower bound of the row
    // rules that out, except for "nobody", where it is 0.
    QVERIFY(int(hits.size()) >= atLeast);
    QCOMPARE(countText(), QStringLiteral("记录数：%1").arg(hits.size()));
    QVERIFY(FMainFrm->quickSearch()->panel()->isVisible());
    QVERIFY(FMainFrm->findChild<QWidget*>(QStringLiteral("imclear"))->isVisible());
    // Emptied, the box hides the drop-down and the clear button.
    box()->clear();
    QVERIFY(!FMainFrm->quickSearch()->panel()->isVisible());
    QVERIFY(!FMainFrm->findChild<QWidget*>(QStringLiteral("imclear"))->isVisible());
}

void QuickSearchTest::boxStaysInPlaceWhenTheClearButtonShows()
{
    FMainFrm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FMainFrm));
    auto* clear = FMainFrm->findChild<QWidget*>(QStringLiteral("imclear"));
    QVERIFY(!clear->isVisible());
    // The position is taken in main window coordinates. The box's own position is relative to its
    // parent and would not show a shift of the parent.
    const QRect before(box()->mapTo(FMainFrm, QPoint(0, 0)), box()->size());
    typeAndRead(QStringLiteral("138"));
    QVERIFY(clear->isVisible());
    // Showing the clear button only posts a layout request. Delivering it now makes any move of
    // the box happen before the comparison, which could otherwise pass too early.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(QRect(box()->mapTo(FMainFrm, QPoint(0, 0)), box()->size()), before);
    box()->clear();
    QVERIFY(!clear->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCOMPARE(QRect(box()->mapTo(FMainFrm, QPoint(0, 0)), box()->size()), before);
}

void QuickSearchTest::dropDownShowsItsHitsWhole()
{
    // Long values in the company, telephone and number columns put the column widths under strain.
    // No userDefField1 is given, so the QQ column has only its title to make room for.
    CustomerFixture::addCustomer(QStringLiteral("欧阳明月"), m_dir,
        {{"CustomCompany", "佛山市南海区洁雅日用品有限公司"}, {"mobileNo", "16619212345"},
            {"ContactTel", "0757-53783838"}, {"CustomCity", "佛山"}, {"CustomNo", "VIP20261214"}});
    // A fixed size, so that the width left for the columns does not depend on what the window
    // opened with.
    FMainFrm->resize(1366, 740);
    QVERIFY(QTest::qWaitForWindowExposed(FMainFrm));
    // 166 occurs in 16619212345 and in none of the values init() stores, so the drop-down holds
    // just this one row.
    QCOMPARE(typeAndRead(QStringLiteral("166")).size(), size_t(1));
    QuickSearchBox* search = FMainFrm->quickSearch();
    QTableView* grid = search->grid();
    QTRY_VERIFY(search->panel()->isVisible());
    // Every title and text of the hit whole (the empty QQ column as narrow as its title), all of them in sight:
    // the drop-down has no horizontal scroll bar.
    QStringList cut = GridText::cutShortInView(grid);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    // Finds the right edge of the rightmost visible column. Hidden columns are skipped, since they
    // take no room in the view.
    int right = 0;
    for (int column = 0; column < grid->model()->columnCount(); ++column) {
        if (!grid->isColumnHidden(column))
            right = std::max(right, grid->columnViewportPosition(column) + grid->columnWidth(column));
    }
    QVERIFY2(right <= grid->viewport()->width(),
        qPrintable(QStringLiteral("the columns end at %1 of %2").arg(right).arg(grid->viewport()->width())));
    QCOMPARE(grid->columnWidth(QuickSearchModel::QQ), grid->horizontalHeader()->sectionSizeHint(QuickSearchModel::QQ));
    // The drop-down stays within the main window.
    QVERIFY(FMainFrm->rect().contains(search->panel()->geometry()));
}

// Each step writes by a different route, types the same digits again and compares with a fresh
// query. The extra check on a single id shows that the write really changed the result, which
// equality alone would not.
void QuickSearchTest::hitsFollowEveryWrite()
{
    // This first search gets a copy read before anything is written, so the later steps test that
    // it is brought up to date and not merely read for the first time.
    QCOMPARE(typeAndRead(QStringLiteral("138")), expectedHits(QStringLiteral("138")));
    // A customer written on the program's own connection, without telling anybody.
    const int zhao = CustomerFixture::addCustomer(QStringLiteral("赵六"), m_dir, {{"mobileNo", "13812345678"}});
    std::set<int> hits = typeAndRead(QStringLiteral("138"));
    QVERIFY(hits.count(zhao));
    QCOMPARE(hits, expectedHits(QStringLiteral("138")));
    // A number changed by another connection (another program on the same file).
    {
        QString error;
        const QString other = QStringLiteral("quick_search_other");
        QVERIFY2(Db::open(other, Db::fileOf(db()), Db::OpenMode::ReadWrite, &error), qPrintable(error));
        // 15900000000 no longer contains 138, so a hit on this customer afterwards could only come
        // from outdated data.
        QVERIFY(Db::exec(Db::connection(other),
            QStringLiteral("update S_CustomInfo set mobileNo = '15900000000' where CustomId = ?"), {zhao}));
        Db::close(other);
    }
    hits = typeAndRead(QStringLiteral("138"));
    QVERIFY(!hits.count(zhao));
    QCOMPARE(hits, expectedHits(QStringLiteral("138")));
    // The customer delete of the customer book.
    const int zhang = *expectedHits(QStringLiteral("13800001111")).begin();
    QCOMPARE(CustomerBook::deleteCustomer(db(), zhang), CustomerBook::DeleteOutcome::Deleted);
    hits = typeAndRead(QStringLiteral("138"));
    QVERIFY(!hits.count(zhang));
    QCOMPARE(hits, expectedHits(QStringLiteral("138")));
    // A switch to another database with other customers under the same ids.
    const QString otherFile = m_fixture->folder().file(QStringLiteral("other.mdb"));
    QVERIFY(QFile::copy(Db::fileOf(db()), otherFile));
    QString error;
    QVERIFY2(DM_ADOConn->connectTo(otherFile, &error), qPrintable(error));
    // There is no where clause, so each row keeps its id and gets a new number and name. None of
    // the numbers stored before contains 13899, so rows still held from the first file could not
    // produce these hits.
    QVERIFY(Db::exec(db(), QStringLiteral("update S_CustomInfo set mobileNo = '13899999999', CustomName = '换库'")));
    hits = typeAndRead(QStringLiteral("13899"));
    QCOMPARE(hits, expectedHits(QStringLiteral("13899")));
    // Since the update gave all rows the same number, the search must return the whole table.
    QCOMPARE(int(hits.size()), CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo")));
}

void QuickSearchTest::noKeyWaitsForTheCopy()
{
    // A fresh main window, and keys at once: the window thread never reads the whole book, not even for the first
    // key; the hits come as soon as the copy read on a worker is there, and then with every key.
    delete FMainFrm.data();
    // Starts following the connection before the new window exists, so statements issued while it
    // is built are recorded too.
    SqlTrace trace;
    trace.follow(db());
    FMainFrm = new TFMainFrm;
    FMainFrm->show();
    // The spy is set up before the first key, so a copy that arrives during the typing is counted
    // as well.
    QSignalSpy read(FMainFrm->quickSearch(), &QuickSearchBox::copyRead);
    box()->setFocus();
    typeText(box(), QStringLiteral("1"));
    // The signal may already have come while the key was typed. Waiting for another one would then
    // run into the timeout, so the count is looked at first.
    QVERIFY(read.count() > 0 || read.wait(20000));
    QCOMPARE(read.first().first().toBool(), true);
    const QuickSearchModel* hits = FMainFrm->quickSearch()->hits();
    // Retried, because the rows need not be filled in yet at the moment the signal arrives.
    QTRY_COMPARE(hits->rowCount(), int(expectedHits(QStringLiteral("1")).size()));
    QCOMPARE(countText(), QStringLiteral("记录数：%1").arg(hits->rowCount()));
    // A customer saved on the window's connection is found by the next key, without a new copy.
    const int zhao = CustomerFixture::addCustomer(QStringLiteral("赵六"), m_dir, {{"mobileNo", "13812345678"}});
    // The box still holds the 1 from before, so the text becomes 13812345. That fits the new
    // number 13812345678 and no other.
    typeText(box(), QStringLiteral("3812345"));
    // Checked straight after the keys with no waiting, which is the point here: a new copy started
    // by the save would show as reading.
    QVERIFY(!FMainFrm->quickSearch()->isReading());
    QCOMPARE(hits->rowCount(), 1);
    QCOMPARE(hits->customIdAt(0), zhao);
    // The pattern keeps only statements that end with the table name, that is, reads without a
    // where clause. A read of single rows on the window thread is allowed and drops out here.
    const QStringList fullReads
        = trace.statements(QStringLiteral("select CustomId, CustomNo"), SqlTrace::Thread::Window)
              .filter(QRegularExpression(QStringLiteral("from S_CustomInfo$")));
    QVERIFY2(fullReads.isEmpty(), qPrintable(fullReads.join(QLatin1Char('\n'))));
    // Exactly one full read on another thread: the first copy. A second one would mean that the
    // saved customer had caused the whole book to be read again.
    QCOMPARE(trace.statements(QStringLiteral("select CustomId, CustomNo"), SqlTrace::Thread::Other).size(), 1);
}

void QuickSearchTest::enterOpensTheCardAndTheBoxEmptiesItself()
{
    const int li = *expectedHits(QStringLiteral("87654321")).begin();
    typeAndRead(QStringLiteral("87654321"));
    // No real customer id, so the comparison below fails if the handler never ran.
    int opened = -1;
    // Armed before the Return key, because the card is modal and the key click does not come back
    // until it is closed. The handler notes the customer and closes the card from inside.
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        opened = card->currentCustomId();
        card->close();
    });
    // The Down key moves the focus from the box into the list, so the Return that follows is sent
    // to the grid and acts on its current row.
    QTest::keyClick(box(), Qt::Key_Down);
    QVERIFY(FMainFrm->quickSearch()->grid()->hasFocus());
    QTest::keyClick(FMainFrm->quickSearch()->grid(), Qt::Key_Return);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(opened, li);
    QVERIFY(!FMainFrm->quickSearch()->panel()->isVisible());

    // Left alone, the box empties itself and the drop-down goes.
    FMainFrm->quickSearch()->hideTimer()->setInterval(50);
    typeAndRead(QStringLiteral("vip"));
    QVERIFY(FMainFrm->quickSearch()->panel()->isVisible());
    // With the interval cut to 50 ms the emptying falls well within the time QTRY_VERIFY keeps
    // trying.
    QTRY_VERIFY(box()->text().isEmpty());
    QVERIFY(!FMainFrm->quickSearch()->panel()->isVisible());
    // Enter in the box while the drop-down is hidden opens nothing.
    ModalDriver::whenModal<TFEditPerson>([](TFEditPerson* card) { card->close(); }, 300);
    // The box is empty and its drop-down hidden by now. Should a card open all the same, the
    // handler closes it so that the test cannot hang, and driverTimedOut() then fails.
    QTest::keyClick(box(), Qt::Key_Return);
    QVERIFY(driverTimedOut());
}

void QuickSearchTest::withoutTheCardTheBoxIsNotOffered()
{
    delete FMainFrm.data();
    // The openers are emptied before the window is created, so it starts without a way to open a
    // customer card.
    CustomerOpeners::set({});
    FMainFrm = new TFMainFrm;
    QVERIFY(!box()->isEnabled());
    QCOMPARE(box()->toolTip(), QStringLiteral("尚未提供"));
    // The window already exists here. Its box has to become usable when the commands are
    // installed, without being built again.
    CustomerCommands::install();
    QVERIFY(box()->isEnabled());
    QVERIFY(box()->toolTip().startsWith(QStringLiteral("输入姓名")));
}

ORVANE_TEST_CLASS(QuickSearchTest)

namespace {
/// A key as a reader or a person types it at `ms` on the event clock, sent where the main window's keys go.
void key(QWidget* target, int code, const QString& text, ulong ms)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    // The gap between keys is read from this timestamp, so nothing has to wait. Keys 200 ms apart
    // are sent as fast as keys 10 ms apart.
    press.setTimestamp(ms);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    release.setTimestamp(ms);
    QApplication::sendEvent(target, &release);
}

/// Digits `gapMs` apart from `start`, then Enter `enterGapMs` after the last.
void typeNumber(QWidget* target, const QString& number, ulong start, ulong gapMs, ulong enterGapMs)
{
    ulong t = start;
    for (QChar c : number) {
        // A character that is not a digit is sent with the code of the A key but with its own
        // text.
        key(target, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_A, QString(c), t);
        t += gapMs;
    }
    // After the loop t is one gap past the last digit, so that gap is taken off before the Enter
    // gap is added. With start 1000000, eight digits, a gap of 10 and an Enter gap of 150, the
    // last digit is at 1000070, t is 1000080 and Enter comes at 1000220.
    key(target, Qt::Key_Return, QStringLiteral("\r"), t - gapMs + enterGapMs);
}

// Returns the SHA-256 digest of the content, not the content itself. A file that cannot be opened
// gives an empty array, so a file missing both before and after compares as unchanged, while an
// existing empty file still has a digest.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}
} // namespace

/** Card readers typing on the main window, and the member-number window. */
class CardReaderTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void burstOpensTheCustomersCard_data();
    void burstOpensTheCustomersCard();
    void handTypingIsNeverLookedUp_data();
    void handTypingIsNeverLookedUp();
    void numberOfSeveralListsExactlyThem();
    void unknownNumber_data();
    void unknownNumber();
    void memberNumberWindow();
    void memberNumberWindowShowsItsHints();

private:
    // The widget that would get the keys of a real keyboard: the focused one, or the main window
    // when nothing has the focus.
    QWidget* target() { return QApplication::focusWidget() ? QApplication::focusWidget() : FMainFrm.data(); }
    std::unique_ptr<CustomerFixture> m_fixture;
    int m_dir = -1;
    // Event time in milliseconds at which a test's keys start. Qt Test uses one object for all
    // test functions, so the value carries over and init() adds 100000 before each: the first
    // starts at 1100000. The slowest number typed here takes under two seconds.
    ulong m_clock = 1000000;
};

void CardReaderTest::init()
{
    m_fixture = std::make_unique<CustomerFixture>();
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    FMySch = new TFMySch;
    FSmsState = new TFSmsState;
    CustomerCommands::install();
    m_dir = CustomerFixture::addDirectory(QStringLiteral("会员"));
    FMainFrm = new TFMainFrm;
    FMainFrm->show();
    QVERIFY(QTest::qWaitForWindowActive(FMainFrm));
    // Each test's keys come long after the last test's.
    m_clock += 100000;
}

void CardReaderTest::cleanup()
{
    delete FMainFrm.data();
    delete FSmsState.data();
    delete FMySch.data();
    TFMainFrm::clearCommands();
    m_fixture.reset();
    Clock::reset();
}

void CardReaderTest::burstOpensTheCustomersCard_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::newRow("10 ms apart") << 10;
    // A reader's second key only more than 30 ms after the first starts again.
    QTest::newRow("30 ms apart") << 30;
}

void CardReaderTest::burstOpensTheCustomersCard()
{
    QFETCH(int, gapMs);
    const int member = CustomerFixture::addCustomer(QStringLiteral("会员甲"), m_dir, {{"CustomNo", "12345678"}});
    // This number begins with the one typed below, so a lookup by prefix would find two customers
    // instead of opening the card of the first.
    CustomerFixture::addCustomer(QStringLiteral("会员乙"), m_dir, {{"CustomNo", "123456789"}});
    QWidget* focused = target();
    auto* edit = qobject_cast<QLineEdit*>(focused);
    // Only set when a line edit has the focus. Its returnPressed signal would show that the
    // closing Enter had got through to the control.
    std::unique_ptr<QSignalSpy> returns;
    if (edit)
        returns = std::make_unique<QSignalSpy>(edit, &QLineEdit::returnPressed);
    QString title;
    int opened = -1;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        title = card->windowTitle();
        opened = card->currentCustomId();
        card->close();
    });
    typeNumber(focused, QStringLiteral("12345678"), m_clock, ulong(gapMs), ulong(gapMs));
    // Retried, since the card need not have opened by the time the last key event has been
    // handled.
    QTRY_COMPARE(opened, member);
    QCOMPARE(title, QStringLiteral("编辑客户资料"));
    // The Enter that ended the burst reached no control.
    if (returns)
        QCOMPARE(returns->size(), 0);
    QCOMPARE(m_fixture->messages().shown().size(), 0);
}

void CardReaderTest::handTypingIsNeverLookedUp_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<int>("enterGapMs");
    QTest::newRow("200 ms apart") << "12345678" << 200 << 200;
    QTest::newRow("40 ms apart") << "12345678" << 40 << 40;
    // One millisecond past the 30 ms that still count as a burst in the test above, so the two
    // rows together pin the limit from both sides.
    QTest::newRow("31 ms apart") << "12345678" << 31 << 31;
    // Fast enough for a reader, yet a single character must not start a lookup.
    QTest::newRow("one character") << "1" << 10 << 10;
    // The digits come as a burst, but Enter follows 150 ms after the last one, and the limit holds
    // for that gap too.
    QTest::newRow("pause before Enter") << "12345678" << 10 << 150;
}

void CardReaderTest::handTypingIsNeverLookedUp()
{
    QFETCH(QString, number);
    QFETCH(int, gapMs);
    QFETCH(int, enterGapMs);
    // The typed number is on file, so a lookup would open a card. That none opens shows that no
    // lookup took place, not that nothing was found.
    CustomerFixture::addCustomer(QStringLiteral("会员甲"), m_dir, {{"CustomNo", number}});
    bool opened = false;
    ModalDriver::whenModal(
        "TFEditPerson", [&](QWidget* w) { opened = true, w->close(); }, 500);
    typeNumber(target(), number, m_clock, ulong(gapMs), ulong(enterGapMs));
    QVERIFY(driverTimedOut());
    QVERIFY(!opened);
    QCOMPARE(m_fixture->messages().shown().size(), 0);
}

void CardReaderTest::numberOfSeveralListsExactlyThem()
{
    // Two customers share 8800. The other two only contain it, in 88001 at the start and in 188001
    // in the middle, and must stay out of the list.
    CustomerFixture::addCustomer(QStringLiteral("甲"), m_dir, {{"CustomNo", "8800"}});
    CustomerFixture::addCustomer(QStringLiteral("乙"), m_dir, {{"CustomNo", "8800"}});
    CustomerFixture::addCustomer(QStringLiteral("丙"), m_dir, {{"CustomNo", "88001"}});
    CustomerFixture::addCustomer(QStringLiteral("丁"), m_dir, {{"CustomNo", "188001"}});
    QStringList names;
    ModalDriver::whenModal<TFSearchPerson>([&](TFSearchPerson* list) {
        PagedQueryModel* model = list->ADOQry_person();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->value(row, QStringLiteral("CustomName")).toString();
        list->close();
    });
    typeNumber(target(), QStringLiteral("8800"), m_clock, 5, 5);
    QTRY_VERIFY(!names.isEmpty());
    // The order of the list is not under test. Sorting by character code puts 乙 (4E59) before 甲
    // (7532), as in the expected list.
    names.sort();
    QCOMPARE(names, (QStringList {QStringLiteral("乙"), QStringLiteral("甲")}));
}

void CardReaderTest::unknownNumber_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("add");
    QTest::newRow("no") << "99887766" << false;
    // The apostrophe would end a text literal if the number were pasted into an SQL statement, so
    // it has to pass through lookup and message unchanged.
    QTest::newRow("quote, no") << "99'8877" << false;
    QTest::newRow("yes") << "55443322" << true;
    QTest::newRow("quote, yes") << "55'4433" << true;
}

void CardReaderTest::unknownNumber()
{
    QFETCH(QString, number);
    QFETCH(bool, add);
    CustomerFixture::addCustomer(QStringLiteral("别人"), m_dir, {{"CustomNo", "1"}});
    const QString file = Db::fileOf(db());
    // Moves what is in the write-ahead log into the database file and empties the log. The digests
    // are taken after this, so a later checkpoint has no earlier writes left to move that would
    // change the file.
    QVERIFY(Db::exec(db(), QStringLiteral("pragma wal_checkpoint(truncate)")));
    const QByteArray before = fileBytes(file);
    const QByteArray walBefore = fileBytes(file + QStringLiteral("-wal"));
    m_fixture->messages().expect(MsgIcon::Question,
        QStringLiteral("卡号：") + number + QStringLiteral("不存在。\n\r\n\r添加该卡号到新记录吗？"),
        add ? mrYes : mrNo);
    QString title, shownNumber;
    int page = -1;
    // Armed in both cases. When the answer is yes the card gets up to 5 seconds to appear, and
    // when it is no the driver gives up after 500 ms, which is the expected end.
    ModalDriver::whenModal(
        "TFEditPerson",
        [&](QWidget* w) {
            auto* card = static_cast<TFEditPerson*>(w);
            title = card->windowTitle();
            shownNumber = card->findChild<QLineEdit*>(QStringLiteral("DB_CustomNo"))->text();
            page = card->findChild<QTabWidget*>(QStringLiteral("PC_editPerson"))->currentIndex();
            // Closing the card may raise further messages. From here on they are answered with no.
            m_fixture->messages().allowOthers(mrNo);
            card->close();
        },
        add ? 5000 : 500);
    // Typed through the member-number window: quotes come through there.
    ModalDriver::whenModal<TFInputCardSN>([&](TFInputCardSN* window) {
        QTest::keyClicks(window->edtCardSN, number);
        window->BB_OK->click();
    });
    FMainFrm->hotKeyPressed(TFMainFrm::HK_F6);
    // Reaches 0 once the expected question has been asked and answered.
    QTRY_COMPARE(m_fixture->messages().pending(), 0);
    if (add) {
        QTRY_COMPARE(title, QStringLiteral("添加客户"));
        QCOMPARE(shownNumber, number);
        // Tab indexes count from 0, so the card must open on its fifth page.
        QCOMPARE(page, 4);
    } else {
        QVERIFY(driverTimedOut());
        QVERIFY(title.isEmpty());
    }
    // Nothing is written unless the opened card is saved.
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo")), 1);
    // The unchanged row count would miss an update of an existing row. The digests of the database
    // file and its log would not.
    QCOMPARE(fileBytes(file), before);
    QCOMPARE(fileBytes(file + QStringLiteral("-wal")), walBefore);
}

void CardReaderTest::memberNumberWindow()
{
    const int member = CustomerFixture::addCustomer(QStringLiteral("会员甲"), m_dir, {{"CustomNo", "A-1"}});
    QVERIFY(FMainFrm->findChild<QAction*>(QStringLiteral("N_InputCardSN"))->isEnabled());
    int opened = -1;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        opened = card->currentCustomId();
        card->close();
    });
    ModalDriver::whenModal<TFInputCardSN>([&](TFInputCardSN* window) {
        QCOMPARE(window->windowTitle(), QStringLiteral("输入会员卡号"));
        QTest::keyClicks(window->edtCardSN, QStringLiteral("A-1"));
        window->BB_OK->click();
    });
    // The first lookup goes through the menu action, the second one below through the F6 key.
    FMainFrm->findChild<QAction*>(QStringLiteral("N_InputCardSN"))->trigger();
    QTRY_COMPARE(opened, member);
    // Cancelled, the window looks nothing up.
    ModalDriver::whenModal<TFInputCardSN>([&](TFInputCardSN* window) {
        QTest::keyClicks(window->edtCardSN, QStringLiteral("A-1"));
        window->BB_Cancel->click();
    });
    // Set back after the successful lookup. The next handler writes 0, so any value other than -1
    // would tell that a card had opened.
    opened = -1;
    ModalDriver::whenModal(
        "TFEditPerson", [&](QWidget* w) { opened = 0, w->close(); }, 500);
    FMainFrm->hotKeyPressed(TFMainFrm::HK_F6);
    QVERIFY(driverTimedOut());
    QCOMPARE(opened, -1);
}

void CardReaderTest::memberNumberWindowShowsItsHints()
{
    TFInputCardSN window;
    // The window lives on the stack, so it must not be deleted when close() is called at the end.
    window.setFreeOnClose(false);
    window.show();
    auto* hint = window.findChild<QLabel*>(QStringLiteral("lblHint"));
    QVERIFY(hint);
    QCOMPARE(hint->text().split(QLatin1Char('\n')),
        (QStringList {QStringLiteral("小提示："),
            QStringLiteral("1、按F6可直接调出该窗口。该窗口可以直接输入会员编号或者刷卡输入。"),
            QStringLiteral("2、主界面获得焦点，可以直接刷卡，不需要按F6调出该窗口。")}));
    // Dark red, checked in the palette the label actually uses.
    QCOMPARE(hint->palette().color(QPalette::WindowText), QColor(0x80, 0x00, 0x00));
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>())
        texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("窗口获得焦点的特点：")));
    QVERIFY(texts.contains(QStringLiteral("窗口未获得焦点的特点：")));
    // Two title bars, one with the focus and one without, drawn differently.
    const auto* focusedLabel = window.findChild<QLabel*>(QStringLiteral("imgFocused"));
    const auto* unfocusedLabel = window.findChild<QLabel*>(QStringLiteral("imgUnfocused"));
    QVERIFY(focusedLabel && unfocusedLabel);
    const QPixmap focused = focusedLabel->pixmap();
    const QPixmap unfocused = unfocusedLabel->pixmap();
    QVERIFY(!focused.isNull() && !unfocused.isNull());
    // Compared as images, because QPixmap has no comparison of its content while QImage compares
    // the pixels.
    QVERIFY(focused.toImage() != unfocused.toImage());
    window.close();
}

ORVANE_TEST_CLASS(CardReaderTest)
#include "tst_quicksearch.moc"
