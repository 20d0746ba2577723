/*
 * Operates the settings window and the two phone pickers through their own controls and checks the
 * result each window ends with. A message box is announced to the scripted messages before the
 * action that opens it, and cleanup() verifies them after each test. Saved settings go into a
 * folder created anew for each test, so a file found there was written by that test. Refused input
 * must leave the window open with mrNone, and accepted input must end it with mrOk.
 */
#include "messaging/SelectMobile.h"
#include "messaging/SelectOneMobile.h"
#include "messaging/SmsSetupAdv.h"
#include "messaging/logic/PhoneSending.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

/** The advanced send settings and the two phone pickers, driven through their controls. */
class PhoneWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void advancedSettingsRefusals_data();
    void advancedSettingsRefusals();
    void advancedSettingsSaveAndRead();
    void numberBoxesTakeDigitsOnly();
    void selectMobile();
    void selectOneMobile();

private:
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
};

// Also runs before each data row, so a row that saves leaves no file for the next one.
void PhoneWindowsTest::init()
{
    m_folder = std::make_unique<AppFolder>(QStringList {});
    m_messages = std::make_unique<ScriptedMessages>();
}

void PhoneWindowsTest::cleanup()
{
    // The messages are verified while their object still exists; after that, both helpers go in
    // the reverse order of their creation.
    VERIFY_MESSAGES(*m_messages);
    m_messages.reset();
    m_folder.reset();
}

void PhoneWindowsTest::advancedSettingsRefusals_data()
{
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QStringList>("entries"); // "number|text" per row from row 1
    QTest::addColumn<QString>("message"); // empty: saved
    // The interval is checked even when the box is not ticked, as this row and the next show.
    QTest::newRow("empty interval") << false << QString() << QStringList {} << QStringLiteral("间隔数量必须为数字。");
    QTest::newRow("interval 1") << false << QStringLiteral("1") << QStringList {}
                                << QStringLiteral("间隔数量必须为大于1的数字。");
    QTest::newRow("unticked, nothing") << false << QStringLiteral("10") << QStringList {} << QString();
    QTest::newRow("ticked, one complete")
        << true << QStringLiteral("10") << QStringList {QStringLiteral("10010|101")} << QString();
    // "|" leaves row 1 empty, so the half-filled row 2 is what gets refused. A number without text
    // has its own message, while the text without a number in the last row is treated like nothing
    // at all.
    QTest::newRow("ticked, number only in row 2")
        << true << QStringLiteral("10") << QStringList {QStringLiteral("|"), QStringLiteral("10086|")}
        << QStringLiteral("请填写短信内容。");
    QTest::newRow("ticked, nothing") << true << QStringLiteral("10") << QStringList {}
                                     << QStringLiteral("您勾选了群发时循环插入短信，请填写短信号码和内容。");
    QTest::newRow("ticked, text only") << true << QStringLiteral("5") << QStringList {QStringLiteral("|101")}
                                       << QStringLiteral("您勾选了群发时循环插入短信，请填写短信号码和内容。");
}

void PhoneWindowsTest::advancedSettingsRefusals()
{
    QFETCH(bool, ticked);
    QFETCH(QString, interval);
    QFETCH(QStringList, entries);
    QFETCH(QString, message);
    auto* window = new TFSmsSetupAdv;
    child<QCheckBox>(window, "chkUsed")->setChecked(ticked);
    child<QLineEdit>(window, "edtInteval")->setText(interval);
    for (int i = 0; i < entries.size(); ++i) {
        // split() keeps empty parts, so "10086|" gives "10086" and "", and one bar is enough for
        // both reads below. An entry without a bar would fail at parts.at(1).
        const QStringList parts = entries.at(i).split(QLatin1Char('|'));
        window->findChild<QLineEdit*>(QStringLiteral("edtNo%1").arg(i + 1))->setText(parts.at(0));
        window->findChild<QLineEdit*>(QStringLiteral("edtSms%1").arg(i + 1))->setText(parts.at(1));
    }
    // Announced before the click, because the click runs the button's handler, message box
    // included, before it returns.
    if (message.isEmpty())
        m_messages->expect(MsgIcon::Information, QStringLiteral("设置完成！"));
    else
        m_messages->expect(MsgIcon::Warning, message);
    QTest::mouseClick(child<QPushButton>(window, "btnSave"), Qt::LeftButton);
    // The window's result and the file must agree: mrOk with a file, or mrNone without one.
    QCOMPARE(window->modalResult(), message.isEmpty() ? int(mrOk) : int(mrNone));
    QCOMPARE(QFile::exists(m_folder->file(SmsAdvSettings::kFileName)), message.isEmpty());
    delete window;
}

void PhoneWindowsTest::advancedSettingsSaveAndRead()
{
    auto* window = new TFSmsSetupAdv;
    // Opening without a file shows the defaults.
    QVERIFY(!child<QCheckBox>(window, "chkUsed")->isChecked());
    QCOMPARE(child<QLineEdit>(window, "edtInteval")->text(), QStringLiteral("10"));
    child<QCheckBox>(window, "chkUsed")->setChecked(true);
    child<QLineEdit>(window, "edtInteval")->setText(QStringLiteral("20"));
    typeText(child<QLineEdit>(window, "edtNo3"), QStringLiteral("10010"));
    typeText(child<QLineEdit>(window, "edtSms3"), QStringLiteral("查询余额"));
    m_messages->expect(MsgIcon::Information, QStringLiteral("设置完成！"));
    // Calls save() directly, which must report success; the refusal test goes through the button
    // instead.
    QVERIFY(window->save());
    delete window;

    const SmsAdvSettings read = SmsAdvSettings::load(m_folder->file(SmsAdvSettings::kFileName));
    QVERIFY(read.useSms);
    QCOMPARE(read.num, 20);
    // Row 3 of the window is index 2 of the arrays.
    QCOMPARE(read.numbers[2], QStringLiteral("10010"));
    QCOMPARE(read.texts[2], QStringLiteral("查询余额"));

    // Clearing empties the boxes; the file changes only with the next save.
    window = new TFSmsSetupAdv;
    QCOMPARE(child<QLineEdit>(window, "edtSms3")->text(), QStringLiteral("查询余额"));
    QTest::mouseClick(child<QPushButton>(window, "btnClear"), Qt::LeftButton);
    QVERIFY(child<QLineEdit>(window, "edtNo3")->text().isEmpty());
    QVERIFY(child<QLineEdit>(window, "edtSms3")->text().isEmpty());
    delete window;
    QCOMPARE(SmsAdvSettings::load(m_folder->file(SmsAdvSettings::kFileName)).numbers[2], QStringLiteral("10010"));
}

void PhoneWindowsTest::numberBoxesTakeDigitsOnly()
{
    TFSmsSetupAdv window;
    QLineEdit* number = child<QLineEdit>(&window, "edtNo1");
    // Keys arrive one at a time, so a refused one is dropped alone and the digits after it still
    // count.
    QTest::keyClicks(number, QStringLiteral("1a0-0+8 6"));
    QCOMPARE(number->text(), QStringLiteral("10086"));
    QLineEdit* interval = child<QLineEdit>(&window, "edtInteval");
    // The box opens with the default 10, which would otherwise mix with the typed digits. The
    // dropped point turns 1.5 into 15.
    interval->clear();
    QTest::keyClicks(interval, QStringLiteral("x1.5"));
    QCOMPARE(interval->text(), QStringLiteral("15"));
}

void PhoneWindowsTest::selectMobile()
{
    TFSelectMobile window;
    // Two phones share the name Redmi, so their rows need the address to tell them apart; the
    // unique 华为 is shown without one.
    window.setPhones({{QStringLiteral("127.10.0.2"), QStringLiteral("Redmi"), true},
        {QStringLiteral("127.10.0.3"), QStringLiteral("Redmi"), true},
        {QStringLiteral("127.10.0.4"), QStringLiteral("华为"), true}});
    auto* grid = child<QTableWidget>(&window, "DBGE_Mobile");
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("Redmi (127.10.0.2)"));
    QCOMPARE(grid->item(2, 0)->text(), QStringLiteral("华为"));
    QVERIFY(!(grid->item(0, 0)->flags() & Qt::ItemIsEditable));
    // With no row ticked, OK must warn and keep the window open; ticking one row is then enough.
    for (int row = 0; row < 3; ++row)
        grid->item(row, 1)->setCheckState(Qt::Unchecked);
    m_messages->expect(MsgIcon::Warning, QStringLiteral("请选择手机。"));
    QTest::mouseClick(child<QPushButton>(&window, "btnOK"), Qt::LeftButton);
    QCOMPARE(window.modalResult(), int(mrNone));
    grid->item(1, 1)->setCheckState(Qt::Checked);
    QTest::mouseClick(child<QPushButton>(&window, "btnOK"), Qt::LeftButton);
    QCOMPARE(window.modalResult(), int(mrOk));
    // All phones come back in row order with isSelected updated, not just the ticked ones, so
    // callers have to look at the flag.
    const QList<OnlinePhone> chosen = window.phones();
    QCOMPARE(chosen.size(), 3);
    QVERIFY(!chosen.at(0).isSelected && chosen.at(1).isSelected && !chosen.at(2).isSelected);
    QCOMPARE(chosen.at(1).ip, QStringLiteral("127.10.0.3"));

    // Cancel ends the window with mrCancel, and no message is announced for it.
    TFSelectMobile cancelled;
    cancelled.setPhones({{QStringLiteral("127.10.0.2"), QStringLiteral("P"), true}});
    QTest::mouseClick(child<QPushButton>(&cancelled, "btnCancel"), Qt::LeftButton);
    QCOMPARE(cancelled.modalResult(), int(mrCancel));
}

void PhoneWindowsTest::selectOneMobile()
{
    TFSelectOneMobile window;
    // The list is still empty here. This picker answers with an information box, where the other
    // one warns.
    m_messages->expect(MsgIcon::Information, QStringLiteral("请选择手机。"));
    QTest::mouseClick(child<QPushButton>(&window, "btnOK"), Qt::LeftButton);
    QCOMPARE(window.modalResult(), int(mrNone));
    window.cbbWifiList->addItems({QStringLiteral("Redmi"), QStringLiteral("华为")});
    // Filling an empty combo box makes its first item current, so the second is picked to show
    // that the user's choice is kept.
    window.cbbWifiList->setCurrentIndex(1);
    QTest::mouseClick(child<QPushButton>(&window, "btnOK"), Qt::LeftButton);
    QCOMPARE(window.modalResult(), int(mrOk));
    QCOMPARE(window.cbbWifiList->currentText(), QStringLiteral("华为"));
}

ORVANE_TEST_CLASS(PhoneWindowsTest)
#include "tst_phonewindows.moc"
