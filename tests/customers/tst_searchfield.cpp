/*
 * Checks the search window behind the customer list's SB_SearchField button against a small book
 * whose birth years and texts sit on the edges of the conditions. Each test gets a fresh
 * CustomerFixture and a fixed clock from init, opens the list, arms a ModalDriver callback that
 * fills in and closes the window, and only then clicks the button, because that click does not
 * return while the window is up. The listed names are then compared with fixed lists and, in the
 * data-driven test, with a second query written differently. Expected messages are queued on the
 * fixture and settled in cleanup.
 */
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/CustomerCommands.h"
#include "customers/SearchField.h"
#include "customers/SearchPerson.h"
#include "platform/CheckedDateEdit.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Sorted, so a comparison does not depend on the order the list shows. Expected lists must
// therefore be written in QString order, by character code: 无生日 (U+65E0) stands before 末日九四
// (U+672B).
QStringList listedNames(TFSearchPerson* list)
{
    QStringList names;
    PagedQueryModel* model = list->ADOQry_person();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->value(row, QStringLiteral("CustomName")).toString();
    names.sort();
    return names;
}

// The same inputs worked out another way: plain text search with instr and the birth year read by strftime.
QStringList expectedNames(const QString& field1, int ageFrom, int ageTo, const QString& endFrom, int year)
{
    QString sql = QStringLiteral("select CustomName from S_CustomInfo where 1=1");
    QVariantList values;
    // An input left empty adds no condition, as an untouched box in the window should. instr
    // compares literally, so % and _ in the text match only themselves.
    if (!field1.isEmpty()) {
        sql += QStringLiteral(" and instr(lower(coalesce(MyField1,'')), lower(?)) > 0");
        values << field1;
    }
    // A negative age means "not given". Ages count by calendar year alone: 30 in 2024 gives a
    // birth year of at most 1994, and an upper age of 50 gives at least 1974. A birth date
    // strftime cannot read yields NULL, and the row drops out.
    if (ageFrom >= 0) {
        sql += QStringLiteral(" and cast(strftime('%Y', CustomBirth) as integer) <= ?");
        values << year - ageFrom;
    }
    if (ageTo >= 0) {
        sql += QStringLiteral(" and cast(strftime('%Y', CustomBirth) as integer) >= ?");
        values << year - ageTo;
    }
    if (!endFrom.isEmpty()) {
        sql += QStringLiteral(" and date(endDate) >= ?");
        values << endFrom;
    }
    QSqlQuery q(db());
    q.prepare(sql);
    // The placeholders are positional, so the values must be bound in the order their conditions
    // were appended.
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        qWarning() << q.lastError().text();
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    names.sort();
    return names;
}

} // namespace

/** "自定义字段" of the customer list: the nine user-named fields, the ages and the service end narrow the list. */
class SearchFieldTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void captionsComeFromTheFieldTable();
    void queryListsWhatAnIndependentQueryFinds_data();
    void queryListsWhatAnIndependentQueryFinds();
    void listInputsStayInTheCondition();
    void ageThatIsNoNumberKeepsTheWindowOpen();
    void ageBoxesTakeDigitsOnly();
    void closeLeavesTheListAsItWas();

private:
    TFSearchPerson* openList();
    std::unique_ptr<CustomerFixture> m_fx;
};

// Runs before each test and each data row. The fixed year 2024 is what makes the birth dates edge
// cases, and expectedNames is handed the same year, so the two must change together.
void SearchFieldTest::init()
{
    Clock::setFixed(QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    m_fx = std::make_unique<CustomerFixture>();
    // The tests that open the list click SB_SearchField; the list's own tests, which make no such
    // call, find that button disabled.
    CustomerCommands::install();
    const int a = CustomerFixture::addDirectory(QStringLiteral("A区客户"));
    using M = QVariantMap;
    // In 2024 the four readable birth dates give the ages 30, 29, 50 and 51, one on each side of
    // both limits. The MyField1 texts mix a quote, % and _ so that a pattern search would find too
    // many.
    CustomerFixture::addCustomer(QStringLiteral("末日九四"), a,
        M {{"CustomBirth", "1994-12-31 00:00:00"}, {"MyField1", "O'Brien 100%"}, {"endDate", "2024-06-01 00:00:00"}});
    CustomerFixture::addCustomer(QStringLiteral("元旦九五"), a,
        M {{"CustomBirth", "1995-01-01 00:00:00"}, {"MyField1", "o'brien_x"}, {"endDate", "2024-05-31 00:00:00"}});
    CustomerFixture::addCustomer(QStringLiteral("元旦七四"), a,
        M {{"CustomBirth", "1974-01-01 00:00:00"}, {"MyField1", "100x"}, {"MyField2", "VIP"}});
    CustomerFixture::addCustomer(QStringLiteral("七三年末"), a, M {{"CustomBirth", "1973-12-31 23:00:00"}});
    CustomerFixture::addCustomer(QStringLiteral("无生日"), a, M {{"CustomBirth", ""}, {"MyField1", "100%"}});
    CustomerFixture::addCustomer(QStringLiteral("空生日"), a, M {{"MyField1", "O'Brien"}});
}

// Reads the results first, tears down next and checks last: QVERIFY2 leaves the function on
// failure, and a check placed earlier would leave the fixture and the fixed clock to the next
// test.
void SearchFieldTest::cleanup()
{
    const bool timedOut = ModalDriver::timedOut();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    TFSearchPerson::clearWindows();
    TFMainFrm::clearCommands();
    m_fx.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!timedOut);
}

// The caller owns the list. A window that is not exposed in time only gives a warning, and the
// test goes on.
TFSearchPerson* SearchFieldTest::openList()
{
    auto* list = new TFSearchPerson;
    list->show();
    if (!QTest::qWaitForWindowExposed(list))
        qWarning("list not exposed");
    return list;
}

void SearchFieldTest::captionsComeFromTheFieldTable()
{
    Db::exec(db(), QStringLiteral("update S_MyField set MyFieldShow = '车牌' where MyFieldName = 'MyField3'"));
    Db::exec(db(), QStringLiteral("update S_MyField set MyFieldShow = '' where MyFieldName = 'MyField9'"));
    QScopedPointer<TFSearchPerson> list(openList());
    QVERIFY(list->findChild<QPushButton*>(QStringLiteral("SB_SearchField"))->isEnabled());
    QStringList captions;
    // The callback must close the window itself, or the click below would not return. The labels
    // are read inside it, while the window exists; index 2 belongs to MyField3 and index 8 to
    // MyField9.
    ModalDriver::whenModal<TFSearchField>([&](TFSearchField* w) {
        for (QLabel* label : std::as_const(w->lblMyField))
            captions << label->text();
        w->BB_Close->click();
    });
    list->findChild<QPushButton*>(QStringLiteral("SB_SearchField"))->click();
    QCOMPARE(captions.size(), 9);
    QCOMPARE(captions[0], QStringLiteral("自定义字段1"));
    QCOMPARE(captions[2], QStringLiteral("车牌"));
    QCOMPARE(captions[8], QString());
}

// Inputs are the strings to be typed, and an empty one leaves its box alone. The names are in the
// sorted order listedNames returns.
void SearchFieldTest::queryListsWhatAnIndependentQueryFinds_data()
{
    QTest::addColumn<QString>("field1");
    QTest::addColumn<QString>("ageFrom");
    QTest::addColumn<QString>("ageTo");
    QTest::addColumn<QString>("endFrom");
    QTest::addColumn<QStringList>("names");
    // In 2024 "年龄大于等于" 30 keeps the last day of 1994 and drops the first of 1995.
    QTest::newRow("age from 30") << ""
                                 << "30"
                                 << ""
                                 << "" << QStringList {"七三年末", "元旦七四", "末日九四"};
    QTest::newRow("age to 50") << ""
                               << ""
                               << "50"
                               << "" << QStringList {"元旦七四", "元旦九五", "末日九四"};
    QTest::newRow("both ages") << ""
                               << "30"
                               << "50"
                               << "" << QStringList {"元旦七四", "末日九四"};
    // A quote is a plain character; so are the wildcards % and _.
    QTest::newRow("quote") << "o'brien"
                           << ""
                           << ""
                           << "" << QStringList {"元旦九五", "末日九四", "空生日"};
    // Taken as a wildcard, % would also let "100x" through. In the next row a wildcard _ would let
    // "O'Brien 100%" match "n_", as a blank follows its n.
    QTest::newRow("percent") << "100%"
                             << ""
                             << ""
                             << "" << QStringList {"无生日", "末日九四"};
    QTest::newRow("underscore") << "n_"
                                << ""
                                << ""
                                << "" << QStringList {"元旦九五"};
    QTest::newRow("end date") << ""
                              << ""
                              << ""
                              << "2024-06-01" << QStringList {"末日九四"};
    // Three customers match the text without regard to case; the age then drops the one born in
    // 1995 and the one with no birth date given.
    QTest::newRow("quote and age") << "O'Brien"
                                   << "30"
                                   << ""
                                   << "" << QStringList {"末日九四"};
}

void SearchFieldTest::queryListsWhatAnIndependentQueryFinds()
{
    QFETCH(QString, field1);
    QFETCH(QString, ageFrom);
    QFETCH(QString, ageTo);
    QFETCH(QString, endFrom);
    QFETCH(QStringList, names);
    QScopedPointer<TFSearchPerson> list(openList());
    ModalDriver::whenModal<TFSearchField>([&](TFSearchField* w) {
        QTest::keyClicks(w->DB_MyField[0], field1);
        QTest::keyClicks(w->edtBegin, ageFrom);
        QTest::keyClicks(w->edtEnd, ageTo);
        if (!endFrom.isEmpty()) {
            w->DE_End->setChecked(true);
            w->DE_End->setDate(QDate::fromString(endFrom, Qt::ISODate));
        }
        w->BB_Query->click();
    });
    list->findChild<QPushButton*>(QStringLiteral("SB_SearchField"))->click();
    // The fixed list guards against both queries being wrong in the same way, and the second query
    // against a wrong fixed list.
    QCOMPARE(listedNames(list.data()), names);
    QCOMPARE(listedNames(list.data()),
        expectedNames(
            field1, ageFrom.isEmpty() ? -1 : ageFrom.toInt(), ageTo.isEmpty() ? -1 : ageTo.toInt(), endFrom, 2024));
    QCOMPARE(list->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QString::number(names.size()));
}

// The name is typed into the list but not searched for, so the window's query has to pick it up
// itself. Age 30 alone would list three customers; together with 元旦 it leaves the one born in
// 1974.
void SearchFieldTest::listInputsStayInTheCondition()
{
    QScopedPointer<TFSearchPerson> list(openList());
    list->findChild<QLineEdit*>(QStringLiteral("E_name"))->insert(QStringLiteral("元旦"));
    ModalDriver::whenModal<TFSearchField>([](TFSearchField* w) {
        QTest::keyClicks(w->edtBegin, QStringLiteral("30"));
        w->BB_Query->click();
    });
    list->findChild<QPushButton*>(QStringLiteral("SB_SearchField"))->click();
    QCOMPARE(listedNames(list.data()), QStringList {QStringLiteral("元旦七四")});
    // With every input of the window empty the list's own condition comes back unchanged.
    ModalDriver::whenModal<TFSearchField>([](TFSearchField* w) { w->BB_Query->click(); });
    list->findChild<QPushButton*>(QStringLiteral("SB_SearchField"))->click();
    QCOMPARE(listedNames(list.data()), (QStringList {QStringLiteral("元旦七四"), QStringLiteral("元旦九五")}));
}

// Twenty nines pass a digits-only box but exceed even a 64-bit integer. The query must then warn,
// keep the window up without mrOk and leave the list alone; stillOpen is taken before the callback
// closes the window.
void SearchFieldTest::ageThatIsNoNumberKeepsTheWindowOpen()
{
    QScopedPointer<TFSearchPerson> list(openList());
    const QStringList before = listedNames(list.data());
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("年龄不是数字，请检查！"));
    bool stillOpen = false;
    ModalDriver::whenModal<TFSearchField>([&](TFSearchField* w) {
        // Digits only, but more than an age holds.
        QApplication::clipboard()->setText(QStringLiteral("99999999999999999999"));
        w->edtEnd->setFocus();
        w->edtEnd->paste();
        w->BB_Query->click();
        stillOpen = w->isVisible() && w->modalResult() != mrOk;
        w->BB_Close->click();
    });
    list->findChild<QPushButton*>(QStringLiteral("SB_SearchField"))->click();
    QVERIFY(stillOpen);
    QCOMPARE(listedNames(list.data()), before);
}

void SearchFieldTest::ageBoxesTakeDigitsOnly()
{
    // Stands alone without a list. It has to be the active window, since the focus and Tab checks
    // below depend on that.
    TFSearchField window;
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.edtBegin->setFocus();
    QTest::keyClicks(window.edtBegin, QStringLiteral("3a-0 "));
    QCOMPARE(window.edtBegin->text(), QStringLiteral("30"));
    QTest::keyClick(window.edtBegin, Qt::Key_Backspace);
    QCOMPARE(window.edtBegin->text(), QStringLiteral("3"));
    QTest::keyClicks(window.edtBegin, QStringLiteral("0"));
    // The keys that move and delete keep their work.
    QTest::keyClick(window.edtBegin, Qt::Key_Home);
    QTest::keyClicks(window.edtBegin, QStringLiteral("1"));
    QCOMPARE(window.edtBegin->text(), QStringLiteral("130"));
    // After typing the 1 the cursor stands behind it; Left goes back to the start and Delete takes
    // the 1 out, 130 becoming 30.
    QTest::keyClick(window.edtBegin, Qt::Key_Left);
    QTest::keyClick(window.edtBegin, Qt::Key_Delete);
    QCOMPARE(window.edtBegin->text(), QStringLiteral("30"));
    // Pasted text is held to digits too.
    QApplication::clipboard()->setText(QStringLiteral("4o"));
    // The paste is refused as a whole: keeping just the digit would have given 430.
    window.edtBegin->paste();
    QCOMPARE(window.edtBegin->text(), QStringLiteral("30"));
    // "30", Tab, "50" fills both boxes.
    QTest::keyClick(window.edtBegin, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.edtEnd);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("50"));
    QCOMPARE(window.edtBegin->text(), QStringLiteral("30"));
    QCOMPARE(window.edtEnd->text(), QStringLiteral("50"));
}

// The list is first narrowed to two names. Had the age typed before closing been applied, one of
// them would be gone.
void SearchFieldTest::closeLeavesTheListAsItWas()
{
    QScopedPointer<TFSearchPerson> list(openList());
    list->findChild<QLineEdit*>(QStringLiteral("E_name"))->insert(QStringLiteral("元旦"));
    list->findChild<QPushButton*>(QStringLiteral("BB_find"))->click();
    const QStringList before = listedNames(list.data());
    QCOMPARE(before.size(), 2);
    ModalDriver::whenModal<TFSearchField>([](TFSearchField* w) {
        QTest::keyClicks(w->edtBegin, QStringLiteral("30"));
        w->BB_Close->click();
    });
    list->findChild<QPushButton*>(QStringLiteral("SB_SearchField"))->click();
    QCOMPARE(listedNames(list.data()), before);
}

ORVANE_TEST_CLASS(SearchFieldTest)
#include "tst_searchfield.moc"
