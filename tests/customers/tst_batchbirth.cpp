#include "core/logic/UnitDM.h"
#include "customers/BatchBirth.h"
#include "customers/logic/AreaAids.h"
#include "customers/logic/BatchBirthModel.h"
#include "followup/MySch.h"
#include "followup/logic/CalendarStore.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/Registry.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"
#include "tests/support/TestZone.h"
#include "tests/support/Typing.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

/// A table's rows as SQL literals, in order (quote() keeps the type and every byte).
QStringList dump(const QString& table, const QString& key)
{
    QStringList columns;
    QSqlQuery names = Db::query(db(), QStringLiteral("select name from pragma_table_info('%1')").arg(table));
    while (names.next())
        columns << QStringLiteral("quote(%1)").arg(names.value(0).toString());
    QStringList rows;
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select %1 from %2 order by %3").arg(columns.join(QStringLiteral(" || '|' || ")), table, key));
    while (q.next())
        rows << q.value(0).toString();
    return rows;
}

QString cell(int customId, const char* column)
{
    return Db::scalar(db(), QStringLiteral("select %1 from S_CustomInfo where CustomId = ?").arg(column), {customId})
        .toString();
}

/// The birthday reminders of a customer: "start|description|lead|lead type|lunar date".
QStringList birthdayEvents(int customId)
{
    QStringList events;
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select StartTime, Description, AlarmAdvance, AlarmAdvanceType, UserField4 from Events "
                       "where UserField0 = '2' and UserField1 = ? order by RecordID"),
        {QString::number(customId)});
    while (q.next()) {
        events << QStringLiteral("%1|%2|%3|%4|%5")
                      .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                          q.value(4).toString());
    }
    return events;
}

void addBirthdayEvent(int customId, const QString& start)
{
    static int recordId = 900;
    Db::exec(db(),
        QStringLiteral("insert into Events (RecordID, StartTime, EndTime, ResourceID, Description, UserField0, "
                       "UserField1) values (?, ?, ?, 1, '旧的生日提醒', '2', ?)"),
        {++recordId, start, start, QString::number(customId)});
}

int rowOf(BatchBirthModel* model, int customId)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->customIdAt(r) == customId)
            return r;
    }
    return -1;
}

QString shown(TFBatchBirth* window, int customId, const char* field)
{
    BatchBirthModel* model = window->model();
    return model->index(rowOf(model, customId), model->columnOfField(QLatin1String(field))).data().toString();
}

/// Types into a text cell, or chooses in a choice cell, through the grid's own editor, then presses Enter.
void enter(TFBatchBirth* window, int customId, const char* field, const QString& text)
{
    BatchBirthModel* model = window->model();
    QTableView* view = window->grid()->view();
    const QModelIndex index = model->index(rowOf(model, customId), model->columnOfField(QLatin1String(field)));
    QVERIFY(index.isValid());
    view->scrollTo(index);
    view->setCurrentIndex(index);
    view->edit(index);
    QWidget* editor = view->indexWidget(index);
    QVERIFY2(editor, field);
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        const int choice = box->findText(text);
        QVERIFY2(choice >= 0, qPrintable(text));
        box->setCurrentIndex(choice);
    } else {
        auto* line = qobject_cast<QLineEdit*>(editor);
        QVERIFY(line);
        line->selectAll();
        typeText(line, text);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    // The grid commits the editor's value once control is back in the event loop.
    QTRY_VERIFY(!view->indexWidget(index));
}

void click(QWidget* window, const char* name)
{
    auto* button = window->findChild<QPushButton*>(QLatin1String(name));
    QVERIFY2(button && button->isEnabled(), name);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class BatchBirthTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openingWritesNothing();
    void allSolarSavesOneReminderOnTheNextBirthday();
    void lunarReminderFallsOnTheNextLunarBirthday();
    void failedSaveLeavesBookAndCalendarAsTheyWere();
    void typedNumbersAndLunarDates();
    void leadTimeIsAskedAndChecked();
    void cancelledSaveTakesEverythingBack();
    void remindersReplaceOldOnesInTheOpenCalendar();
    void birthdaysOnDaysTheClocksSkippedAreKept();

private:
    std::unique_ptr<CustomerFixture> m_fx;
    int m_dir = 0;
    // 甲 number only, 乙 wrong check character, 丙 29 February, 丁 born today, 戊 born yesterday, 己 nothing,
    // 庚 has a reminder already, 辛 "不提醒" with a birthday.
    int jia = 0, yi = 0, bing = 0, ding = 0, wu = 0, ji = 0, geng = 0, xin = 0;
};

void BatchBirthTest::init()
{
    Clock::setFixed(QDateTime(QDate(2026, 12, 13), QTime(9, 30)));
    m_fx = std::make_unique<CustomerFixture>();
    QVERIFY(ShortDateFormat::set(QStringLiteral("yyyy-MM-dd")));
    m_dir = CustomerFixture::addDirectory(QStringLiteral("老客户"));
    const auto add = [this](const char* name, const QVariantMap& columns) {
        return CustomerFixture::addCustomer(QString::fromUtf8(name), m_dir, columns);
    };
    jia = add("甲", {{QStringLiteral("PersonId"), QStringLiteral("110101199003071233")}});
    yi = add("乙", {{QStringLiteral("PersonId"), QStringLiteral("110101199003071234")}});
    bing = add("丙", {{QStringLiteral("CustomBirth"), QStringLiteral("1992-02-29 00:00:00")}});
    ding = add("丁",
        {{QStringLiteral("CustomBirth"), QStringLiteral("1980-12-13 00:00:00")}, {QStringLiteral("CnBirthYear"), 1980},
            {QStringLiteral("CnBirthMonth"), 11}, {QStringLiteral("CnBirthDay"), 7},
            {QStringLiteral("PersonId"), QStringLiteral("440304197806153213")}});
    wu = add("戊",
        {{QStringLiteral("CustomBirth"), QStringLiteral("1985-12-12 00:00:00")},
            {QStringLiteral("userDefField5"), QString()}});
    ji = add("己", {});
    geng = add("庚",
        {{QStringLiteral("CustomBirth"), QStringLiteral("1970-01-01 00:00:00")},
            {QStringLiteral("userDefField5"), QStringLiteral("公历提醒")}});
    xin = add("辛",
        {{QStringLiteral("CustomBirth"), QStringLiteral("1990-10-03 00:00:00")},
            {QStringLiteral("userDefField5"), QStringLiteral("不提醒")}});
    addBirthdayEvent(ji, QStringLiteral("2026-05-01 00:01:00"));
    addBirthdayEvent(geng, QStringLiteral("2027-01-01 00:01:00"));
}

void BatchBirthTest::cleanup()
{
    delete FBatchBirth.data();
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
}

void BatchBirthTest::openingWritesNothing()
{
    const QStringList customers = dump(QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId"));
    const QStringList events = dump(QStringLiteral("Events"), QStringLiteral("RecordID"));
    auto* window = new TFBatchBirth(CustomerQueries::directory({m_dir}, m_dir));
    window->show();
    QCOMPARE(window->windowTitle(), QStringLiteral("批量修改生日"));
    QCOMPARE(window->findChild<QLabel*>(QStringLiteral("lblCount"))->text(), QStringLiteral("记录数：7"));
    QCOMPARE(rowOf(window->model(), geng), -1);
    // Lunar dates as python3-lunardate gives them.
    QCOMPARE(shown(window, jia, "CustomBirth"), QStringLiteral("1990-03-07"));
    QCOMPARE(shown(window, jia, "CnBirthYear") + shown(window, jia, "CnBirthMonth") + QLatin1Char('-')
            + shown(window, jia, "CnBirthDay"),
        QStringLiteral("19902-11"));
    QCOMPARE(shown(window, yi, "CustomBirth"), QString());
    QCOMPARE(shown(window, bing, "CnBirthMonth") + QLatin1Char('-') + shown(window, bing, "CnBirthDay"),
        QStringLiteral("1-26"));
    // Odd rows are sky blue, the choice columns too.
    QTableView* view = window->grid()->view();
    const QImage shot = view->viewport()->grab().toImage();
    for (const char* field : {"userDefField5", "CnBirthYear", "PersonId", "CustomName"}) {
        for (int row : {0, 1}) {
            const QRect cell
                = view->visualRect(window->model()->index(row, window->model()->columnOfField(QLatin1String(field))));
            const QColor seen = shot.pixelColor(cell.right() - 2, cell.center().y());
            QVERIFY2((seen == QColor(0xA6, 0xCA, 0xF0)) == (row == 1), field);
        }
    }
    // A stored birthday beside a number keeps its own, even when the number says otherwise.
    QCOMPARE(shown(window, ding, "CustomBirth"), QStringLiteral("1980-12-13"));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!FBatchBirth);
    QCOMPARE(dump(QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId")), customers);
    QCOMPARE(dump(QStringLiteral("Events"), QStringLiteral("RecordID")), events);
}

void BatchBirthTest::allSolarSavesOneReminderOnTheNextBirthday()
{
    const QString yiBefore = dump(QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId")).at(1);
    const QStringList jiEvents = birthdayEvents(ji);
    auto* window = new TFBatchBirth(SqlCondition {});
    window->show();
    click(window, "btnAllSolar");
    QCOMPARE(shown(window, jia, "userDefField5"), QStringLiteral("公历提醒"));
    QCOMPARE(shown(window, yi, "userDefField5"), QString());
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    QSignalSpy written(DM_ADOConn, &TDM_ADOConn::customersWritten);
    click(window, "BB_Save");
    QCOMPARE(window->modalResult(), int(mrOk));
    QCOMPARE(written.count(), 1);

    const QString note = QStringLiteral("|15|0|");
    QCOMPARE(
        birthdayEvents(jia), QStringList({QStringLiteral("2027-03-07 00:01:00|甲:生日快乐[公历1990-03-07]") + note}));
    // 29 February falls on the 28th in a common year.
    QCOMPARE(
        birthdayEvents(bing), QStringList({QStringLiteral("2027-02-28 00:01:00|丙:生日快乐[公历1992-02-29]") + note}));
    // Today counts as today.
    QCOMPARE(
        birthdayEvents(ding), QStringList({QStringLiteral("2026-12-13 00:01:00|丁:生日快乐[公历1980-12-13]") + note}));
    QCOMPARE(
        birthdayEvents(wu), QStringList({QStringLiteral("2027-12-12 00:01:00|戊:生日快乐[公历1985-12-12]") + note}));
    QCOMPARE(
        birthdayEvents(xin), QStringList({QStringLiteral("2027-10-03 00:01:00|辛:生日快乐[公历1990-10-03]") + note}));
    // Without a birthday, no kind and no reminder: the earlier event stays, the row stays byte for byte.
    QCOMPARE(birthdayEvents(ji), jiEvents);
    QCOMPARE(birthdayEvents(yi), QStringList());
    QCOMPARE(dump(QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId")).at(1), yiBefore);
    QCOMPARE(birthdayEvents(geng).size(), 1);

    QCOMPARE(cell(jia, "CustomBirth"), QStringLiteral("1990-03-07 00:00:00"));
    QCOMPARE(cell(jia, "CnBirthYear") + QLatin1Char('-') + cell(jia, "CnBirthMonth") + QLatin1Char('-')
            + cell(jia, "CnBirthDay"),
        QStringLiteral("1990-2-11"));
    QCOMPARE(cell(jia, "userDefField5"), QStringLiteral("公历提醒"));
    // The lunar fields stored beside a number are kept.
    QCOMPARE(cell(ding, "CnBirthDay"), QStringLiteral("7"));
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select count(*) from S_CustomInfo where userDefField5 = '公历提醒'")),
        6);
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from Events where UserField0 = '2'")), 7);
}

void BatchBirthTest::lunarReminderFallsOnTheNextLunarBirthday()
{
    auto* window = new TFBatchBirth(SqlCondition {});
    window->show();
    enter(window, xin, "userDefField5", QStringLiteral("农历提醒"));
    enter(window, xin, "userDefField4", QStringLiteral("5"));
    // The row chosen "不提醒" creates and removes nothing.
    enter(window, ding, "userDefField5", QStringLiteral("不提醒"));
    addBirthdayEvent(ding, QStringLiteral("2026-12-13 00:01:00"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    click(window, "BB_Save");
    // 1990-10-03 is the 15th of the 8th lunar month; its next one is 2027-09-15 (python3-lunardate).
    QCOMPARE(birthdayEvents(xin),
        QStringList({QStringLiteral("2027-09-15 00:01:00|辛：生日快乐[农历一九九零年八月十五(属马)]|5|2|1990-8-15")}));
    QCOMPARE(birthdayEvents(ding).size(), 1);
    QCOMPARE(cell(ding, "userDefField5"), QStringLiteral("不提醒"));
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from Events where UserField0 = '2'")), 4);
}

void BatchBirthTest::failedSaveLeavesBookAndCalendarAsTheyWere()
{
    addBirthdayEvent(ding, QStringLiteral("2026-12-13 00:01:00"));
    QVERIFY(Db::exec(db(),
        QStringLiteral("create trigger locked before update on S_CustomInfo when old.CustomId = %1 "
                       "begin select raise(abort, '记录已锁定'); end")
            .arg(xin)));
    const QStringList customers = dump(QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId"));
    const QStringList events = dump(QStringLiteral("Events"), QStringLiteral("RecordID"));
    auto* window = new TFBatchBirth(SqlCondition {});
    window->show();
    click(window, "btnAllSolar");
    m_fx->messages().expectPrefix(MsgIcon::Error, QStringLiteral("保存出错。\r\n"));
    click(window, "BB_Save");
    QVERIFY(m_fx->messages().shown().last().text.contains(QStringLiteral("记录已锁定")));
    QVERIFY(window->isVisible());
    QVERIFY(window->findChild<QPushButton*>(QStringLiteral("BB_Save"))->isEnabled());
    QCOMPARE(dump(QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId")), customers);
    QCOMPARE(dump(QStringLiteral("Events"), QStringLiteral("RecordID")), events);
    QCOMPARE(shown(window, jia, "userDefField5"), QStringLiteral("公历提醒"));
}

void BatchBirthTest::birthdaysOnDaysTheClocksSkippedAreKept()
{
    const TestZone china("Asia/Shanghai");
    // China's clocks went from 0:00 straight to 1:00 on 1940-6-1 and on 1948-5-1: dates like any other.
    const int zhou = CustomerFixture::addCustomer(
        QStringLiteral("周"), m_dir, {{QStringLiteral("CustomBirth"), QStringLiteral("1940-06-01 00:00:00")}});
    const int wang = CustomerFixture::addCustomer(QStringLiteral("王"), m_dir, {});
    auto* window = new TFBatchBirth(SqlCondition {});
    window->show();
    QCOMPARE(shown(window, zhou, "CustomBirth"), QStringLiteral("1940-06-01"));
    // Lunar 1940-4-26 (python3-lunardate).
    QCOMPARE(shown(window, zhou, "CnBirthYear") + QLatin1Char('-') + shown(window, zhou, "CnBirthMonth")
            + QLatin1Char('-') + shown(window, zhou, "CnBirthDay"),
        QStringLiteral("1940-4-26"));
    const QString first17 = QStringLiteral("11010119480501123");
    enter(window, wang, "PersonId", first17 + AreaAids::idCardCheckChar(first17));
    QCOMPARE(shown(window, wang, "CustomBirth"), QStringLiteral("1948-05-01"));
    enter(window, zhou, "userDefField5", QStringLiteral("公历提醒"));
    enter(window, wang, "userDefField5", QStringLiteral("公历提醒"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    click(window, "BB_Save");
    QCOMPARE(cell(zhou, "CustomBirth"), QStringLiteral("1940-06-01 00:00:00"));
    QCOMPARE(cell(wang, "CustomBirth"), QStringLiteral("1948-05-01 00:00:00"));
    QCOMPARE(
        birthdayEvents(zhou), QStringList({QStringLiteral("2027-06-01 00:01:00|周:生日快乐[公历1940-06-01]|15|0|")}));
    QCOMPARE(
        birthdayEvents(wang), QStringList({QStringLiteral("2027-05-01 00:01:00|王:生日快乐[公历1948-05-01]|15|0|")}));
}

void BatchBirthTest::typedNumbersAndLunarDates()
{
    auto* window = new TFBatchBirth(SqlCondition {});
    window->show();
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("身份证号码必须是15位或者18位数字，请检查！"));
    enter(window, yi, "PersonId", QStringLiteral("11010119900307123"));
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("身份证号码输入有误！"));
    enter(window, yi, "PersonId", QStringLiteral("110101199003071234"));
    // A future birthday is no birthday.
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("身份证号码输入有误！"));
    enter(window, yi, "PersonId", QStringLiteral("330102203001011233"));
    QCOMPARE(shown(window, yi, "CustomBirth"), QString());
    // A 15-digit number is of the 1900s.
    enter(window, yi, "PersonId", QStringLiteral("330102851120456"));
    QCOMPARE(shown(window, yi, "CustomBirth"), QStringLiteral("1985-11-20"));
    QCOMPARE(
        shown(window, yi, "CnBirthMonth") + QLatin1Char('-') + shown(window, yi, "CnBirthDay"), QStringLiteral("10-9"));

    m_fx->messages().expect(MsgIcon::Information,
        QStringLiteral("根据身份证号码自动计算的生日是：1978-06-15\n\r您已经录入的生日是：1980-12-13\n\r"
                       "系统将以身份证生日为准。"));
    enter(window, ding, "PersonId", QStringLiteral("440304197806153213"));
    QCOMPARE(shown(window, ding, "CustomBirth"), QStringLiteral("1978-06-15"));
    QCOMPARE(shown(window, ding, "CnBirthYear") + QLatin1Char('-') + shown(window, ding, "CnBirthMonth")
            + QLatin1Char('-') + shown(window, ding, "CnBirthDay"),
        QStringLiteral("1978-5-10"));

    // Lunar cells: a day the month lacks is refused, a real one gives the solar birthday.
    enter(window, ji, "CnBirthYear", QStringLiteral("1990"));
    enter(window, ji, "CnBirthMonth", QStringLiteral("8"));
    m_fx->messages().expectPrefix(MsgIcon::Warning, QStringLiteral("该日期不是个合法的农历日期："));
    enter(window, ji, "CnBirthDay", QStringLiteral("30"));
    QCOMPARE(shown(window, ji, "CustomBirth"), QString());
    enter(window, ji, "CnBirthDay", QStringLiteral("15"));
    QCOMPARE(shown(window, ji, "CustomBirth"), QStringLiteral("1990-10-03"));

    enter(window, ji, "userDefField5", QStringLiteral("农历提醒"));
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    click(window, "BB_Save");
    QCOMPARE(cell(ding, "CustomBirth"), QStringLiteral("1978-06-15 00:00:00"));
    QCOMPARE(cell(ding, "CnBirthMonth"), QStringLiteral("5"));
    QCOMPARE(cell(yi, "PersonId"), QStringLiteral("330102851120456"));
    QCOMPARE(cell(ji, "CustomBirth"), QStringLiteral("1990-10-03 00:00:00"));
    QCOMPARE(birthdayEvents(ji).size(), 1);
    QVERIFY(birthdayEvents(ji).first().startsWith(QStringLiteral("2027-09-15 00:01:00|己：生日快乐[农历")));
}

void BatchBirthTest::leadTimeIsAskedAndChecked()
{
    auto* window = new TFBatchBirth(SqlCondition {});
    window->show();
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请输入0-18之间的数字！"));
    ModalDriver::whenModal<QInputDialog>([](QInputDialog* input) {
        QCOMPARE(input->windowTitle(), QStringLiteral("批量赋值"));
        QCOMPARE(input->labelText(), QStringLiteral("请输入提前提醒的天数(0-18)"));
        input->setTextValue(QStringLiteral("19"));
        input->accept();
    });
    click(window, "btnLead");
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(shown(window, jia, "userDefField4"), QString());
    ModalDriver::whenModal<QInputDialog>([](QInputDialog* input) {
        input->setTextValue(QStringLiteral("7"));
        input->accept();
    });
    click(window, "btnLead");
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(shown(window, jia, "userDefField4"), QStringLiteral("7"));
    QCOMPARE(shown(window, ji, "userDefField4"), QString()); // no birthday
    click(window, "btnAllLunar");
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    click(window, "BB_Save");
    QCOMPARE(cell(jia, "userDefField4"), QStringLiteral("7"));
    QCOMPARE(cell(ji, "userDefField4"), QString());
    QCOMPARE(birthdayEvents(jia).size(), 1);
    QVERIFY(birthdayEvents(jia).first().contains(QStringLiteral("|7|2|1990-2-11")));
}

void BatchBirthTest::cancelledSaveTakesEverythingBack()
{
    for (int i = 0; i < 150; ++i)
        CustomerFixture::addCustomer(QStringLiteral("客户%1").arg(i), m_dir,
            {{QStringLiteral("CustomBirth"),
                QDate(1980, 1, 1).addDays(i * 37).toString(Qt::ISODate) + QStringLiteral(" 00:00:00")}});
    const QStringList customers = dump(QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId"));
    const QStringList events = dump(QStringLiteral("Events"), QStringLiteral("RecordID"));
    auto* window = new TFBatchBirth(SqlCondition {});
    window->show();
    click(window, "btnAllSolar");
    int lastSeen = 0;
    const BatchBirthModel::SaveResult result = window->model()->save(QStringLiteral("yyyy-MM-dd"), [&](int done, int) {
        lastSeen = done;
        return done < 100;
    });
    QVERIFY(result.cancelled);
    QCOMPARE(lastSeen, 100);
    QCOMPARE(dump(QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId")), customers);
    QCOMPARE(dump(QStringLiteral("Events"), QStringLiteral("RecordID")), events);

    // Through the window, the progress window's cancel button stops it the same way.
    QTimer::singleShot(0, window, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* cancel = w->findChild<QPushButton*>(QStringLiteral("Bcancel")); cancel && w->isVisible())
                cancel->click();
        }
    });
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("已取消保存，没有修改任何客户资料。"));
    click(window, "BB_Save");
    QCOMPARE(dump(QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId")), customers);
    QVERIFY(window->isVisible());
}

void BatchBirthTest::remindersReplaceOldOnesInTheOpenCalendar()
{
    // As in the program: the calendar window is up and its store holds the reminders.
    FMySch = new TFMySch;
    addBirthdayEvent(wu, QStringLiteral("2025-12-12 00:01:00"));
    QVERIFY(FMySch->store().loadEvents());
    auto* window = new TFBatchBirth(SqlCondition {});
    window->show();
    click(window, "btnAllSolar");
    m_fx->messages().expect(MsgIcon::Information, QStringLiteral("保存完成！"));
    click(window, "BB_Save");
    QCOMPARE(
        birthdayEvents(wu), QStringList({QStringLiteral("2027-12-12 00:01:00|戊:生日快乐[公历1985-12-12]|15|0|")}));
    QVERIFY(FMySch->store().setActiveDate(QDate(2027, 12, 12)));
    int held = 0;
    for (const CalendarEvent& e : FMySch->store().events()) {
        if (e.UserField[0] == QLatin1String("2") && e.UserField[1] == QString::number(wu)) {
            ++held;
            QCOMPARE(e.StartTime, QDateTime(QDate(2027, 12, 12), QTime(0, 1)));
        }
    }
    QCOMPARE(held, 1);
    delete FMySch.data();
}

ORVANE_TEST_CLASS(BatchBirthTest)
#include "tst_batchbirth.moc"
