// The recorder panel, the playback window, the number web lookup and the screen dial, on a real database and real
// Ogg files.
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "followup/MySch.h"
#include "messaging/AudioDevices.h"
#include "messaging/MessagingCommands.h"
#include "messaging/OnlyDial.h"
#include "messaging/PlayOgg.h"
#include "messaging/RecordCall.h"
#include "messaging/ScreenDial.h"
#include "messaging/SelectCallNo.h"
#include "messaging/SmsState.h"
#include "messaging/SoundCard.h"
#include "messaging/TELFrom.h"
#include "messaging/logic/CallRecording.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PickList.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"
#include "tests/support/UrlCatcher.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QUrlQuery>
#include <QtTest>

namespace {
// Returns one S_TelRecord row as a map keyed by lower-case column names, so a test can write
// "filename" whatever case the database reports. An id without a row gives an empty map, and a
// lookup in it yields an empty string. A missing row therefore looks the same as an emptied field.
QVariantMap callRow(qint64 id)
{
    QSqlQuery q = Db::query(DM_ADOConn->ADOConn(), "select * from S_TelRecord where TelRecordID = ?", {id});
    QVariantMap row;
    if (q.next()) {
        for (int i = 0; i < q.record().count(); ++i)
            row.insert(q.record().fieldName(i).toLower(), q.value(i));
    }
    return row;
}

// Gives the recorder a generated tone, so tests that need frames do not depend on a sound input.
// The setting outlives the test function, and cleanup() replaces it with empty functions.
void useTone()
{
    // The lambda builds a new ToneSource on each call, so two recordings in one test need not
    // share a half-used source.
    CallRecording::setSource([] { return std::make_unique<ToneSource>(440, PcmSource::Format {}, 3600, 1.0); }, {});
}
} // namespace

// Each test function, and each data row, runs between init() and cleanup() with its own
// application folder, database and message script. The windows also use program-wide state (clock,
// audio source, screen sources, commands), so a test that changes another global has to have it
// restored in cleanup() or at its own end.
class CallWindowsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void recorderWithoutSoundInputKeepsNoFileName();
    void twoRecordingsInOneSecondKeepBothFiles();
    void copyToTheRecordingFolder_data();
    void copyToTheRecordingFolder();
    void deleteEmptiesTheRecordButKeepsTheFile();
    void summaryGoesToTheRecordAndThePickList();
    void recorderKeyIsNeverTakenFromTheNumberAsIs();

    void playbackTotalTime_data();
    void playbackTotalTime();
    void playbackOfAFileOfAnotherEncoder();
    void playbackRefusesInvalidFiles();
    void soundCardModuleSaysWhetherThereIsAnInput();

    void numberLookupEncodesTheNumber();
    void numberLookupRemembersTheEngine();

    void screenDialPicksFromSeveralNumbers();
    void screenDialOpensAKnownCustomer();
    void screenDialMessages_data();
    void screenDialMessages();

private:
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
};

// The log user can be set only after openDataModule(), because it is stored through DM_ADOConn. A
// failed check here makes Qt Test skip the test function.
void CallWindowsTest::init()
{
    m_messages = std::make_unique<ScriptedMessages>();
    m_folder = std::make_unique<AppFolder>();
    QVERIFY(m_folder->openDataModule());
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    Clock::setTimeScale(0.02);
}

// Tears down in dependency order: first the forms while the database is still open, then the
// program-wide hooks and the clock, then the data module and its folder. The message script goes
// last, so that a message raised during the teardown still finds it.
void CallWindowsTest::cleanup()
{
    // topLevelWidgets() returns a snapshot. Deleting a form at once could destroy another one
    // still in that list, so the deletions are only queued inside the loop.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<FormBase*>(w))
            w->deleteLater();
    }
    // deleteLater() merely posts an event. Delivering those events here makes the form destructors
    // run before closeDataModule() takes the database away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CallRecording::setSource({}, {});
    ScreenDial::setSources({});
    TFMainFrm::clearCommands();
    TFEditPerson::setTelephone({});
    TFSearchPerson::clearWindows();
    Clock::setTimeScale(1.0);
    Clock::reset();
    m_folder->closeDataModule();
    m_folder.reset();
    VERIFY_MESSAGES(*m_messages);
    m_messages.reset();
}

// Without an audio source the panel must still work as a call form: the record is added and the
// start and stop buttons change state, but neither a file name nor a recording time reaches the
// row.
void CallWindowsTest::recorderWithoutSoundInputKeepsNoFileName()
{
    CallRecording::setSource({}, {});
    TFRecordCall panel;
    QVERIFY(panel.audioError());
    QVERIFY(panel.appendRecord("-1", "", "", "13900001111", "13900001111", "手机来电"));
    // The spy is attached after construction and appendRecord(), so its first entry is the first
    // message raised from the start button onwards.
    QSignalSpy said(&panel, &TFRecordCall::message);
    panel.BB_RecStart->click();
    QVERIFY(panel.isRecording());
    QVERIFY(panel.BB_RecStop->isEnabled());
    panel.BB_RecStop->click();
    QVERIFY(!panel.BB_RecPlay->isEnabled());
    const QVariantMap row = callRow(panel.telRecordId());
    QCOMPARE(row["filename"].toString(), QString());
    QCOMPARE(row["recordtime"].toString(), QString());
    // Both outcomes are accepted, no "Record" folder or an empty one. What matters is that no
    // stray file is left behind.
    QVERIFY(!QDir(m_folder->path() + "Record").exists() || QDir(m_folder->path() + "Record").isEmpty());
    QCOMPARE(said.first().first().toString(), QStringLiteral("声卡驱动没有正确安装，座机将无法录音。"));
}

// File names have a resolution of one second, so a second recording for the same number within
// that second needs a suffix to keep the first file.
void CallWindowsTest::twoRecordingsInOneSecondKeepBothFiles()
{
    useTone();
    // The frozen clock forces the collision: 11 January 2024, 01:02:03 becomes 20240111010203 for
    // both passes of the loop, and the second file gets "-2".
    Clock::setFixed(QDateTime(QDate(2024, 1, 11), QTime(1, 2, 3)));
    TFRecordCall panel;
    QVERIFY(panel.appendRecord("7", "", "", "13900001111", "13900001111", "手机来电"));
    QStringList files;
    for (int i = 0; i < 2; ++i) {
        panel.BB_RecStart->click();
        // Stopping before a frame has arrived could leave nothing to encode, and the completeness
        // checks below need real content in both files.
        QTRY_VERIFY(panel.recordedFrames() > 0);
        panel.BB_RecStop->click();
        files << panel.recordedFile();
    }
    QCOMPARE(QFileInfo(files[0]).fileName(), QStringLiteral("13900001111_20240111010203.ogg"));
    QCOMPARE(QFileInfo(files[1]).fileName(), QStringLiteral("13900001111_20240111010203-2.ogg"));
    // Checking the first file after the second recording also shows that it was not truncated or
    // overwritten.
    QVERIFY(OggReader::isCompleteStream(files[0]));
    QVERIFY(OggReader::isCompleteStream(files[1]));
    // 1 November of the same year no longer shares a name with 11 January.
    Clock::setFixed(QDateTime(QDate(2024, 11, 1), QTime(1, 2, 3)));
    // There is no wait for frames here, since only the name is compared. Month and day are padded
    // to two digits, so 1 November gives 1101 and 11 January gives 0111.
    panel.BB_RecStart->click();
    panel.BB_RecStop->click();
    QCOMPARE(QFileInfo(panel.recordedFile()).fileName(), QStringLiteral("13900001111_20241101010203.ogg"));
}

// The kind selects how the target folder is prepared. The log column holds the text expected
// before the folder path and stays empty for the successful copy, where it is not read.
void CallWindowsTest::copyToTheRecordingFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("log");
    QTest::newRow("copied") << "ok"
                            << "";
    QTest::newRow("folder missing") << "missing"
                                    << "录音文件夹不存在：";
    QTest::newRow("a file of the name there") << "taken"
                                              << "复制录音文件出错，目标文件夹：";
}

// After a recording stops, the file is copied to the folder named in the setup. The row points to
// the copy if that worked, otherwise to the file under "Record", and the outbox log gives the
// reason.
void CallWindowsTest::copyToTheRecordingFolder()
{
    QFETCH(QString, kind);
    QFETCH(QString, log);
    useTone();
    TFSmsState::Options options;
    options.runSetup = false;
    options.deviceLibraries = {"/nonexistent/libQVCIDDLL.so"};
    // The copy errors are read from the log of FSmsState, so an outbox has to exist before the
    // panel records. It is created without its setup step and with a library path that does not
    // exist.
    FSmsState = new TFSmsState(nullptr, options);
    QTemporaryDir target;
    // "gone" is never created inside the temporary folder, which makes the path well formed but
    // missing.
    const QString folder = kind == "missing" ? target.filePath("gone") : target.path();
    Db::exec(DM_ADOConn->ADOConn(), "update S_ComSetup set userDefField5 = ?", {folder});
    // The update went straight to the table, so the setup has to be selected again before the
    // panel can see the new folder.
    DM_ADOConn->SelectComSetup();
    // The fixed time makes the target name predictable: 5 March 2024, 09:07:02 gives
    // 20240305090702. The "taken" case needs this to put a file of exactly that name in place
    // beforehand.
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)));
    if (kind == "taken") {
        QFile there(QDir(folder).filePath("13900001111_20240305090702.ogg"));
        QVERIFY(there.open(QIODevice::WriteOnly));
        there.write("an earlier file");
    }
    TFRecordCall panel;
    QVERIFY(panel.appendRecord("-1", "", "", "", "13900001111", "手机来电"));
    panel.BB_RecStart->click();
    QTRY_VERIFY(panel.recordedFrames() > 0);
    panel.BB_RecStop->click();
    const QString stored = callRow(panel.telRecordId())["filename"].toString();
    if (kind == "ok") {
        QCOMPARE(stored, QDir(folder).filePath("13900001111_20240305090702.ogg"));
        QVERIFY(OggReader::isCompleteStream(stored));
    } else {
        QCOMPARE(stored, panel.recordedFile());
        QVERIFY(FSmsState->logText().contains(log + folder));
    }
    QVERIFY(QFile::exists(panel.recordedFile())); // the file under "Record" stays in every case
    delete FSmsState.data();
}

// Deleting a recording clears the file name and the time in the row and disables both buttons.
// recordedFile() still returns the path afterwards, which is how the test finds the file on disk.
void CallWindowsTest::deleteEmptiesTheRecordButKeepsTheFile()
{
    useTone();
    TFRecordCall panel;
    QVERIFY(panel.appendRecord("-1", "", "", "", "13900001111", "手机来电"));
    panel.BB_RecStart->click();
    QTRY_VERIFY(panel.recordedFrames() > 0);
    panel.BB_RecStop->click();
    // Shows that the row had a name before the deletion. Without this check the empty values below
    // would also be seen if nothing had been stored.
    QVERIFY(!callRow(panel.telRecordId())["filename"].toString().isEmpty());
    panel.BB_RecDelete->click();
    QCOMPARE(callRow(panel.telRecordId())["filename"].toString(), QString());
    QCOMPARE(callRow(panel.telRecordId())["recordtime"].toString(), QString());
    QVERIFY(!panel.BB_RecDelete->isEnabled());
    QVERIFY(!panel.BB_RecPlay->isEnabled());
    QVERIFY(QFile::exists(panel.recordedFile()));
}

// A summary typed by hand goes into userDefField6 of the call and, as it is not yet in the pick
// list, is appended after the two existing entries.
void CallWindowsTest::summaryGoesToTheRecordAndThePickList()
{
    PickList::write(m_folder->path() + "TelSubject.ini", {"询价", "投诉"});
    // The id is copied out because the panel no longer exists when the row is read.
    qint64 id = -1;
    {
        // The block ends the panel's life before the row and the list are checked, so anything it
        // saves while being destroyed is included.
        TFRecordCall panel;
        QVERIFY(panel.appendRecord("-1", "", "", "", "13900001111", "手机来电"));
        id = panel.telRecordId();
        QCOMPARE(panel.cbbSubject->count(), 2);
        panel.show();
        panel.cbbSubject->setEditText(QStringLiteral("预约上门"));
    }
    QCOMPARE(callRow(id)["userdeffield6"].toString(), QStringLiteral("预约上门"));
    QCOMPARE(PickList::read(m_folder->path() + "TelSubject.ini"), (QStringList {"询价", "投诉", "预约上门"}));
}

// The caller's text "../../etc/x" would lead out of the "Record" folder if it became part of a
// path. The file name uses "unknown" instead, while the row keeps the text unchanged.
void CallWindowsTest::recorderKeyIsNeverTakenFromTheNumberAsIs()
{
    useTone();
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)));
    TFRecordCall panel;
    QVERIFY(panel.appendRecord("-1", "", "", "", "../../etc/x", "手机来电"));
    panel.BB_RecStart->click();
    panel.BB_RecStop->click();
    QCOMPARE(panel.recordedFile(), m_folder->path() + "Record/unknown_20240305090702.ogg");
    QCOMPARE(callRow(panel.telRecordId())["userdeffield1"].toString(), QStringLiteral("../../etc/x"));
}

void CallWindowsTest::playbackTotalTime_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("59 s") << 59 << "录音总时长：0分59秒";
    QTest::newRow("60 s") << 60 << "录音总时长：1分00秒";
    // 185 is 3 * 60 + 5. The seconds are padded to two digits and the minutes are not, hence
    // 3分05秒.
    QTest::newRow("185 s") << 185 << "录音总时长：3分05秒";
    QTest::newRow("nothing") << 0 << "录音总时长：0分00秒";
}

void CallWindowsTest::playbackTotalTime()
{
    QFETCH(int, seconds);
    QTEST(TFPlayOgg::totalText(seconds), "text");
}

// Follows one playback through play, pause, resume, jump and end of file, and checks at each stage
// which controls are usable. The file comes from the sox program, which has to be installed.
void CallWindowsTest::playbackOfAFileOfAnotherEncoder()
{
    const QString path = m_folder->path() + "sox.ogg";
    // execute() blocks until sox has finished, so the whole 185 s file is on disk before the
    // player opens it.
    QProcess::execute("sox", {"-n", "-r", "11025", path, "synth", "185", "sine", "440"});
    TFPlayOgg player;
    // The file name is set through the class, not the instance. It is set here after the window
    // was built, so it is the click on play that has to pick it up.
    TFPlayOgg::setFileName(path);
    player.BB_Play->click();
    QCOMPARE(player.lblTotal->text(), QStringLiteral("录音总时长：3分05秒"));
    QVERIFY(player.isPlaying());
    QVERIFY(!player.BB_Play->isEnabled());
    QVERIFY(player.sbPosition->isEnabled());
    QTRY_VERIFY(player.sbPosition->value() > 0);
    player.BB_Pause->click();
    QCOMPARE(player.BB_Pause->text(), QStringLiteral("继续"));
    const int paused = player.sbPosition->value();
    // qWait() keeps the event loop running, so a position timer that was still active would move
    // the bar during these 150 ms.
    QTest::qWait(150);
    QCOMPARE(player.sbPosition->value(), paused);
    player.BB_Pause->click();
    QCOMPARE(player.BB_Pause->text(), QStringLiteral("暂停"));
    // Jumping near the end; the end of the file gives the play button back.
    player.sbPosition->setValue(99);
    QTRY_VERIFY_WITH_TIMEOUT(player.BB_Play->isEnabled(), 10000);
    QVERIFY(!player.sbPosition->isEnabled());
    QVERIFY(!player.isPlaying());
}

// Three bad inputs must end alike, with one warning and the play button still usable: an Ogg file
// cut in half, a missing file and an XML file.
void CallWindowsTest::playbackRefusesInvalidFiles()
{
    const QString cut = m_folder->path() + "cut.ogg";
    QProcess::execute("sox", {"-n", "-r", "11025", m_folder->path() + "whole.ogg", "synth", "20", "sine", "440"});
    QFile whole(m_folder->path() + "whole.ogg");
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QFile out(cut);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(whole.readAll().left(int(whole.size() / 2)));
    // Closing flushes the buffered bytes, so the player sees exactly the first half of the file.
    out.close();
    for (const QString& file : {cut, m_folder->path() + "missing.ogg", m_folder->file("city.xml")}) {
        m_messages->expect(MsgIcon::Warning, QStringLiteral("录音文件无效！"));
        TFPlayOgg player;
        TFPlayOgg::setFileName(file);
        player.BB_Play->click();
        QVERIFY(!player.isPlaying());
        QVERIFY(player.BB_Play->isEnabled());
    }
}

// Runs on machines with and without a sound input. With one, only the agreement of module and
// recorder is checked. Without one, both must give the same reason, and start() must fail with it
// too.
void CallWindowsTest::soundCardModuleSaysWhetherThereIsAnInput()
{
    QString error;
    SoundCard::Devices* devices = SoundCard::devices(&error);
    QVERIFY2(devices, qPrintable(error));
    QString why;
    const bool input = devices->inputAvailable(&why);
    QString recorderWhy;
    QCOMPARE(AudioInputSource::available(&recorderWhy), input);
    if (!input) {
        QCOMPARE(why, QStringLiteral("没有找到录音设备。"));
        QCOMPARE(recorderWhy, why);
        AudioInputSource source;
        QString startWhy;
        QVERIFY(!source.start(&startWhy));
        QCOMPARE(startWhy, why);
    }
}

// The number goes into a web address as one query value. Blanks at its ends are dropped, and
// characters with a meaning in an address are encoded.
void CallWindowsTest::numberLookupEncodesTheNumber()
{
    UrlCatcher urls({QStringLiteral("https")});
    TFTELFrom lookup;
    QVERIFY(lookup.rbFirst->isChecked());
    m_messages->expect(MsgIcon::Warning, QStringLiteral("请填写电话或者手机号码！"));
    lookup.BB_Query->click();
    // An empty number must stop at the warning. This is checked before the second query, because
    // the catcher keeps collecting addresses.
    QVERIFY(urls.opened.isEmpty());
    lookup.edtTel->setText(QStringLiteral(" 0571 87654321&x=1#y+z "));
    QVERIFY(lookup.query());
    QCOMPARE(urls.opened.size(), 1);
    const QUrlQuery query(urls.opened[0]);
    QCOMPARE(query.queryItemValue("wd", QUrl::FullyDecoded), QStringLiteral("0571 87654321&x=1#y+z"));
    QCOMPARE(query.queryItemValue("cl"), QStringLiteral("3"));
    // If "&" or "#" were left unencoded, "x" would become an item of its own and "y" would start
    // the fragment.
    QVERIFY(!query.hasQueryItem("x"));
    QCOMPARE(urls.opened[0].fragment(), QString());
    QVERIFY(urls.opened[0].toEncoded().contains("%2B")); // "+" stays a plus, not a blank
}

// The choice survives the window through a flag file in the application folder: selecting the
// second engine leaves "1" in it, a new window reads it back, and selecting the first removes the
// file.
void CallWindowsTest::numberLookupRemembersTheEngine()
{
    UrlCatcher urls({QStringLiteral("https")});
    {
        TFTELFrom lookup;
        lookup.rbSecond->setChecked(true);
    }
    QFile flag(m_folder->path() + "GoogleFlag.txt");
    QVERIFY(flag.exists());
    QVERIFY(flag.open(QIODevice::ReadOnly));
    QCOMPARE(flag.readAll().trimmed(), QByteArray("1"));
    // Some platforms refuse to remove a file that is still open, and the last step expects it to
    // be removed.
    flag.close();
    TFTELFrom again;
    QVERIFY(again.rbSecond->isChecked());
    again.edtTel->setText("13900001111");
    QVERIFY(again.query());
    QCOMPARE(urls.opened[0].path(), QStringLiteral("/search"));
    QCOMPARE(QUrlQuery(urls.opened[0]).queryItemValue("q"), QStringLiteral("13900001111"));
    again.rbFirst->setChecked(true);
    QVERIFY(!flag.exists());
}

// With several numbers in the selected text the user picks one from a list, then the dial window
// opens for it. The landline is split into area and number, the repeated mobile is listed once,
// and the digits after "QQ:" are left out.
void CallWindowsTest::screenDialPicksFromSeveralNumbers()
{
    ScreenDial::setSources({[] { return std::optional<QString>(QStringLiteral("订单 - 浏览器")); },
        [] { return QStringLiteral("电话：0571-87654321 手机13900001111 QQ:12345678 13900001111"); }, {}});
    QStringList rows;
    QString opened;
    // Both handlers are registered before GetTelFromScreen(), because that call does not return
    // until the modal windows are closed.
    ModalDriver::whenModal<TFSelectCallNo>([&](TFSelectCallNo* picker) {
        for (int r = 0; r < picker->grid->rowCount(); ++r)
            rows << picker->grid->item(r, 0)->text() + '|' + picker->grid->item(r, 1)->text() + '|'
                    + picker->grid->item(r, 2)->text();
        // Rows count from 0, so row 1 is the mobile number, which is why the dial window shows 手机
        // and no area.
        picker->grid->setCurrentCell(1, 1);
        QTest::keyClick(picker->grid, Qt::Key_Return);
    });
    ModalDriver::whenModal<TFOnlyDial>([&](TFOnlyDial* dial) {
        opened = dial->lblType->text() + '|' + dial->lblNum->text();
        dial->close();
    });
    ScreenDial::GetTelFromScreen();
    QCOMPARE(rows, (QStringList {"0571|87654321|座机", "|13900001111|手机"}));
    QCOMPARE(opened, QStringLiteral("手机|13900001111"));
}

void CallWindowsTest::screenDialOpensAKnownCustomer()
{
    Db::exec(DM_ADOConn->ADOConn(),
        "insert into S_CustomInfo (CustomName, ContactTel, nodeId) values ('王五', '0571-87654321', 1)");
    // This mobile number ends in the same eight digits, 87654321, as the landline of the first
    // customer. A comparison of the endings alone could open the wrong card.
    Db::exec(DM_ADOConn->ADOConn(),
        "insert into S_CustomInfo (CustomName, mobileNo, nodeId) values ('赵六', '13187654321', 1)");
    // The selection is empty, so the third source supplies the text. Its number has no hyphen but
    // must still match the stored 0571-87654321.
    ScreenDial::setSources({[] { return std::optional<QString>(QStringLiteral("记事本")); }, [] { return QString(); },
        [] { return QStringLiteral("请回电 057187654321"); }});
    QString name;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        name = card->currentCustomName();
        card->close();
    });
    m_messages->expect(MsgIcon::Information, QStringLiteral("该号码已存在。"));
    ScreenDial::GetTelFromScreen();
    QCOMPARE(name, QStringLiteral("王五"));
}

void CallWindowsTest::screenDialMessages_data()
{
    QTest::addColumn<bool>("window");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("message");
    // The selection is filled in although there is no window, which shows that the missing window
    // is reported first.
    QTest::newRow("no window in front") << false << "x"
                                        << ""
                                        << "操作有误";
    QTest::newRow("no text") << true << ""
                             << ""
                             << "当前窗口没有内容，请检查。窗口标题：记事本";
    // A text without numbers gets a different message depending on its source: this one for the
    // selection, the next for the whole page, with the window title added.
    QTest::newRow("selection without numbers") << true << "价格 12 元"
                                               << ""
                                               << "您选中的内容没有电话号码。";
    QTest::newRow("page without numbers") << true << ""
                                          << "QQ:12345678"
                                          << "当前页的内容没有电话号码。。窗口标题：记事本";
}

// GetTelFromScreen() asks for the window, then the selection, then the page text. std::nullopt
// means no window at all, which is not the same as a window with an empty title.
void CallWindowsTest::screenDialMessages()
{
    QFETCH(bool, window);
    QFETCH(QString, selection);
    QFETCH(QString, clipboard);
    QFETCH(QString, message);
    ScreenDial::setSources(
        {[window] { return window ? std::optional<QString>(QStringLiteral("记事本")) : std::nullopt; },
            [selection] { return selection; }, [clipboard] { return clipboard; }});
    m_messages->expect(MsgIcon::Warning, message);
    ScreenDial::GetTelFromScreen();
}

ORVANE_TEST_CLASS(CallWindowsTest)
#include "tst_callwindows.moc"
