/*
 * Drives a simulated phone, the outbox and two windows through one upload, then compares what the
 * phone recorded with what the database and the message boxes say. Each test writes its contact
 * record if it needs one, starts the phones, opens a window and clicks like a user. The expected
 * message is queued before the click that raises it, and tests that await an answer poll until it
 * has been shown. The outbox pointer, the installed link and the main form's commands are global
 * state that init() and startPhones() set and cleanup() takes back.
 */
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "followup/EditHis.h"
#include "followup/FollowupLinks.h"
#include "followup/SearchHistory.h"
#include "messaging/CalendarUploadLink.h"
#include "messaging/MessageCommands.h"
#include "messaging/SelectOneMobile.h"
#include "messaging/SmsState.h"
#include "messaging/logic/PhoneProtocol.h"
#include "messaging/logic/ReminderUpload.h"
#include "platform/DataGrid.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/messaging/LinkFixture.h"
#include "tests/messaging/PhoneSimulator.h"
#include "tests/support/Counting.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

/**
 * Next contacts put into the calendar of a simulated phone on loopback through the outbox's link: by the contact
 * editor while it saves a new record, and by "上传到手机(Wifi)" of the contact-history search.
 */
class FollowupUploadTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void chosenPhoneGetsTheEntry();
    void phoneAnswerBecomesTheError();
    void recordWithoutNextContactIsRefused();
    void contactEditorUploadsBeforeItWrites();

private:
    bool startPhones(int phones);
    /// A record of 张三 with its next contact; answers its key.
    int addRecord(const QDateTime& nextTime, const QString& nextContent);
    TFSearchHistory* openSearch();

    std::unique_ptr<CustomerFixture> m_fixture;
    std::unique_ptr<PhoneSimulator> m_sim;
    // Lives as long as the test object, while its address is installed for one test at a time:
    // init() hands it over and cleanup() installs null.
    CalendarUploadLink m_link;
    // Owned here although FSmsState holds the same pointer; cleanup() clears the global before the
    // delete so that it does not dangle.
    TFSmsState* m_outbox = nullptr;
    // A QPointer goes null when the window is destroyed, so the delete in cleanup() is harmless
    // for tests that opened no search.
    QPointer<TFSearchHistory> m_search;
    int m_customId = 0;
};

void FollowupUploadTest::init()
{
    m_fixture = std::make_unique<CustomerFixture>();
    // PortType4 gets the same text that startPhones() passes to the simulator; change both
    // together. The setup call follows the update so that it runs on the new row.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("update S_ComSetup set userDefField2 = '安卓(Wifi)', PortType4 = 'k(1)+', Comport = '关闭', "
                       "TelPort = '关闭'")));
    DM_ADOConn->SelectComSetup();
    const int directory = CustomerFixture::addDirectory(QStringLiteral("老客户"));
    m_customId = CustomerFixture::addCustomer(QStringLiteral("张三"), directory,
        {{QStringLiteral("CustomCompany"), QStringLiteral("北京贸易")},
            {QStringLiteral("mobileNo"), QStringLiteral("13800000001")}});
    // The installed windows of the program: the phone chooser among them.
    MessageCommands::install();
    CalendarUpload::install(&m_link);
}

// Takes things down from the user inwards: the search window goes first, then the outbox, then the
// simulated phones, then the installed link. The fixture goes last because it holds the expected
// messages that are checked just before.
void FollowupUploadTest::cleanup()
{
    delete m_search.data();
    FSmsState = nullptr;
    delete m_outbox;
    m_outbox = nullptr;
    m_sim.reset();
    CalendarUpload::install(nullptr);
    TFMainFrm::clearCommands();
    FollowupLinks::setPhoneChooser({});
    FollowupLinks::setSendMessage({});
    FollowupLinks::setGroupSend({});
    VERIFY_MESSAGES(m_fixture->messages());
    m_fixture.reset();
    QVERIFY(!ModalDriver::timedOut());
}

// Brings the phones up before the outbox, which is built from the running simulator. Returns false
// after a failed start or without an outbox; callers wrap it in QVERIFY because a test cannot go
// on without either.
bool FollowupUploadTest::startPhones(int phones)
{
    m_sim = std::make_unique<PhoneSimulator>(phones, QStringLiteral("k(1)+"));
    QString error;
    if (!m_sim->start(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    m_outbox = makeWifiOutbox(*m_sim, m_fixture->folder().file(QStringLiteral("none")));
    FSmsState = m_outbox;
    return m_outbox != nullptr;
}

int FollowupUploadTest::addRecord(const QDateTime& nextTime, const QString& nextContent)
{
    Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime, recSubject, nextTime, NextContent, "
                       "isDone) values (?, '0000001', '2024-05-01 00:00:00', '电话回访', ?, ?, 1)"),
        {m_customId, DbDates::bind(nextTime), nextContent});
    // The highest key is that of the row just inserted as long as keys ascend and nothing else
    // inserts in between.
    return Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select max(CHistoryID) from S_CustomHistory")).toInt();
}

// Runs the search before the window is shown, so records must be added before this call to be
// found. The window is kept on close because cleanup() deletes it.
TFSearchHistory* FollowupUploadTest::openSearch()
{
    m_search = new TFSearchHistory;
    m_search->setFreeOnClose(false);
    m_search->BB_find->click();
    counted(m_search.data());
    m_search->show();
    return m_search;
}

void FollowupUploadTest::chosenPhoneGetsTheEntry()
{
    const QDateTime next(QDate(2024, 5, 6), QTime(9, 0));
    addRecord(next, QStringLiteral("送报价单"));
    QVERIFY(startPhones(2));
    TFSearchHistory* search = openSearch();
    QString offered;
    // The handler has to be armed before BB_Upload is clicked: a modal chooser holds that click
    // until it is closed, so code after the click could not reach it.
    ModalDriver::whenModal<TFSelectOneMobile>([&offered](TFSelectOneMobile* chooser) {
        for (int i = 0; i < chooser->cbbWifiList->count(); ++i)
            offered += chooser->cbbWifiList->itemText(i) + QLatin1Char(';');
        // The combo box counts from 0 and the simulator from 1, so index 1 here is phone 2 in the
        // checks below.
        chooser->cbbWifiList->setCurrentIndex(1);
        QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("上传到手机完成。"));
    QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("BB_Upload")), Qt::LeftButton);
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(offered.count(QLatin1Char(';')), 2);
    // The click returns before the phone has answered. The macro keeps the event loop running for
    // up to 20 seconds, until the expected message has been used up.
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->messages().pending(), 0, 20000);

    // The second phone got the whole entry, in pieces it answered; the first got nothing.
    QString joined;
    for (const QJsonObject& piece : m_sim->eventsOf(QStringLiteral("piece"), 2))
        joined += piece.value(QStringLiteral("text")).toString();
    QCOMPARE(m_sim->count(QStringLiteral("piece"), 1), 0);
    PhoneProtocol::ReminderEntry entry;
    entry.title = QStringLiteral("送报价单");
    // Built by the same summary function with the values addRecord() wrote, so this compares the
    // transfer, not the wording; the check for the customer's name below guards against an empty
    // summary on both sides.
    entry.description = ContactSummary::getContactSummary(DM_ADOConn->ADOConn(),
        QDateTime(QDate(2024, 5, 1), QTime(0, 0)), QStringLiteral("电话回访"), QString(), m_customId)
                            .text;
    entry.start = next;
    // The entry lasts 1800 seconds: a contact at 09:00 ends at 09:30.
    entry.end = next.addSecs(1800);
    QCOMPARE(joined, PhoneProtocol::reminderMessage(entry));
    // Local time as it is, whatever the zone.
    QVERIFY(joined.contains(QStringLiteral("<start=%1/>").arg(next.toMSecsSinceEpoch())));
    QVERIFY(entry.description.contains(QStringLiteral("客户姓名：张三")));
    // Nothing of an upload is written.
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_CustomHistory")), 1);
}

void FollowupUploadTest::phoneAnswerBecomesTheError()
{
    addRecord(QDateTime(QDate(2024, 5, 6), QTime(0, 0)), QStringLiteral("生日祝福"));
    QVERIFY(startPhones(1));
    // The answer must be scripted before the upload starts. Its text comes back unchanged behind
    // the fixed prefix of the warning.
    m_sim->script(1, {}, {QStringLiteral("存储已满")});
    QVERIFY(m_sim->sync());
    TFSearchHistory* search = openSearch();
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("上传到手机出错：存储已满"));
    QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("BB_Upload")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->messages().pending(), 0, 20000);
    // An entry at midnight is an all-day one.
    QVERIFY(m_sim->eventsOf(QStringLiteral("piece"), 1)
                .value(0)
                .value(QStringLiteral("text"))
                .toString()
                .contains(QStringLiteral("<allday=1/>")));
}

void FollowupUploadTest::recordWithoutNextContactIsRefused()
{
    // An invalid date and a null text leave both fields unfilled, yet just the date is complained
    // about: it is checked first.
    addRecord({}, QString());
    QVERIFY(startPhones(1));
    TFSearchHistory* search = openSearch();
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("您没有填写下次联系日期，无法上传。"));
    QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("BB_Upload")), Qt::LeftButton);
    // Fills in the date behind the open window, which is not searched again. The next warning is
    // about the content, so the click works with the stored record and not with what the search
    // loaded.
    Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("update S_CustomHistory set nextTime = '2024-05-06 09:00:00'"));
    m_fixture->messages().expect(MsgIcon::Warning, QStringLiteral("您没有填写下次联系内容，无法上传。"));
    QTest::mouseClick(search->findChild<QPushButton*>(QStringLiteral("BB_Upload")), Qt::LeftButton);
    QVERIFY(m_sim->sync());
    QCOMPARE(m_sim->count(QStringLiteral("piece")), 0);
}

void FollowupUploadTest::contactEditorUploadsBeforeItWrites()
{
    QVERIFY(startPhones(1));
    // The tick depends on a phone being online, so the editor is opened after the handshake, for
    // which 8 seconds are allowed.
    QVERIFY(m_sim->waitFor([] { return CalendarUpload::instance()->handshakeOk(); }, 8000));
    auto* editor = new TFEditHis;
    editor->setCustomId(m_customId);
    editor->BB_appendClick();
    editor->show();
    auto* tick = editor->findChild<QCheckBox*>(QStringLiteral("chkUpload"));
    // One phone online: it is shown and the tick may be set.
    QVERIFY(tick->isEnabled());
    QCOMPARE(editor->findChild<QComboBox*>(QStringLiteral("cbbPhone"))->currentText(), QStringLiteral("Phone1"));
    // The tick may already be set, and a click would then clear it. The point near the left edge
    // hits the box itself, since the widget can be wider than its label.
    if (!tick->isChecked())
        QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(4, tick->height() / 2));
    QVERIFY(tick->isChecked());
    // Enters text as a user does. A combo box offers its own line edit; for other widgets, such as
    // dtNextTime, the inner line edit is looked up. Old text is deleted first, and Return commits
    // the new one.
    const auto type = [editor](const char* name, const QString& text) {
        QLineEdit* edit = nullptr;
        if (auto* combo = editor->findChild<QComboBox*>(QLatin1String(name)))
            edit = combo->lineEdit();
        else
            edit = editor->findChild<QWidget*>(QLatin1String(name))->findChild<QLineEdit*>();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        typeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    type("cbbSubject", QStringLiteral("报价"));
    type("dtNextTime", QStringLiteral("2024-9-20 10:00:00"));
    type("cbbNextContent", QStringLiteral("签合同"));
    // The phone has the entry before the record is written.
    m_fixture->messages().expect(MsgIcon::Information, QStringLiteral("保存完成。\r\n上传到手机完成。"));
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("BB_Save")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_fixture->messages().pending(), 0, 20000);
    QString joined;
    for (const QJsonObject& piece : m_sim->eventsOf(QStringLiteral("piece"), 1))
        joined += piece.value(QStringLiteral("text")).toString();
    // The title travels as Base64 of its UTF-8 bytes, so the plain text would not be found in the
    // message.
    QVERIFY(joined.contains(
        QStringLiteral("<title=%1/>").arg(QString::fromLatin1(QStringLiteral("签合同").toUtf8().toBase64()))));
    QVERIFY(joined.contains(
        QStringLiteral("<start=%1/>").arg(QDateTime(QDate(2024, 9, 20), QTime(10, 0)).toMSecsSinceEpoch())));
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select count(*) from S_CustomHistory where NextContent = '签合同'")), 1);
    // Runs deletions still waiting in the event queue, so that a closed editor is gone before
    // cleanup() drops the database.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ORVANE_TEST_CLASS(FollowupUploadTest)
#include "tst_searchupload.moc"
