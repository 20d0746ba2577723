#include "core/logic/UnitDM.h"
#include "messaging/SmsState.h"
#include "messaging/logic/SmsPdu.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/messaging/OutboxFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

QString peerFolder()
{
    return AppFolder::sourceFolder() + QStringLiteral("tests/messaging/peers/");
}

// The texts node-pdu reads from the PDUs of each message, parts joined in their order.
QStringList nodePduTexts(const QList<QStringList>& messages, QString* error)
{
    QTemporaryDir dir;
    QJsonArray input;
    for (const QStringList& pdus : messages)
        input.append(QJsonObject {{QStringLiteral("pdus"), QJsonArray::fromStringList(pdus)}});
    const QString in = dir.filePath(QStringLiteral("in.json"));
    const QString out = dir.filePath(QStringLiteral("out.json"));
    QFile file(in);
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(input).toJson());
    file.close();
    QProcess node;
    node.start(QStringLiteral("node"), {peerFolder() + QStringLiteral("node_peer.mjs"), in, out});
    if (!node.waitForFinished(60000) || node.exitCode() != 0) {
        *error = QString::fromUtf8(node.readAllStandardError()) + node.errorString();
        return {};
    }
    QFile result(out);
    result.open(QIODevice::ReadOnly);
    QStringList texts;
    for (const QJsonValue& message : QJsonDocument::fromJson(result.readAll()).array()) {
        QMap<int, QString> parts;
        for (const QJsonValue& part : message.toObject()[QStringLiteral("parts")].toArray())
            parts.insert(
                part.toObject()[QStringLiteral("part")].toInt(), part.toObject()[QStringLiteral("text")].toString());
        texts << QStringList(parts.values()).join(QString());
    }
    return texts;
}

bool hasExtensionChar(const QString& text)
{
    for (const QChar c : text) {
        if (QStringLiteral("^{}\\[~]|€\f").contains(c))
            return true;
    }
    return false;
}

// "开始发送" with "使用电信无线固话发送短信" ticked and no terminal answering: the refusal, however soon it comes, and
// the outbox idle again. False with the boxes' problems in `problems`.
bool startRefusedWithoutTerminal(OutboxFixture& f, QString* problems)
{
    f.messages().expect(
        MsgIcon::Warning, QStringLiteral("电信无线固话没有正常连接，请检查数据线是否连接，端口是否正确。"));
    f.startRun();
    const bool settled = QTest::qWaitFor(
        [&] { return f.messages().pending() == 0 && f.outbox()->sendingState() == TFSmsState::SendingState::Idle; },
        20000);
    *problems = f.messages().problems();
    return settled && f.messages().verify();
}

} // namespace

/** The outbox sending its queue through the simulated modem: what arrives, what the log says, pauses, stops. */
class OutboxTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void fullSendThroughTheModem();
    void batchOfNSendsNThenPausesAndGoesOn_data();
    void batchOfNSendsNThenPausesAndGoesOn();
    void moreThanThreeFailuresInARowPause();
    void stopEndsAfterTheMessageInHandWithoutBlocking();
    void closingTheProgramDuringARunEndsIt();
    void interruptedRunIsReportedAtTheNextStart();
    void vanishingPortLosesNoRowAndSendsNoneTwice_data();
    void vanishingPortLosesNoRowAndSendsNoneTwice();
    void textModeSendsInTheModemsCharacterSet();
    void textModeWithoutUcs2RefusesChinese();
    void textModeInUcs2SplitsEveryTextAtSeventy();
    void terminalSendsInPartsOfSeventy();
    void terminalAnswers_data();
    void terminalAnswers();
    void terminalNotDetectedRefusesToStart();
    void terminalLostIsLinkedAgainAtStart();
    void missingCentreIsAskedOnceAndWritten();
    void wrongCentreAnswerSaysNothingWasSent_data();
    void wrongCentreAnswerSaysNothingWasSent();
    void automaticStartNeverOpensADialog();
    void timedStartComparesMoments();
    void timedStartIsSetOnTodayAfterDaysInTheTray();
    void timedStartInThePastIsRefused();
    void queueCleaningAndEstimate();
    void carrierFilterDecidesWhatIsSent();
    void logPaneShowsTheNewestLines();
    void logPaneFollowsThroughAPauseAndAResize();
    void lostPortIsSaidInTheStatusBar();
};

void OutboxTest::cleanup()
{
    Clock::setTimeScale(1.0);
}

void OutboxTest::fullSendThroughTheModem()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    QVERIFY(f.makeOutbox());
    QVERIFY2(f.outbox()->getMobileLinked(), qPrintable(f.outbox()->logText()));
    f.setPacing(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"));

    struct Case
    {
        const char* name;
        QString number;
        QString text;
    };
    const QList<Case> cases = {
        {"ASCII", QStringLiteral("13800000001"), QStringLiteral("Your order 1024 has shipped. Thanks!")},
        {"extension characters", QStringLiteral("13800000002"), QStringLiteral("a@b$c_d{e}[f]~g\\h^i|j 10€")},
        {"Chinese", QStringLiteral("+8613800000003"), QStringLiteral("您好，您订购的商品已发货，请注意查收。")},
        {"emoji", QStringLiteral("13800000004"), QStringLiteral("生日快乐🎂🎉，祝您天天开心！")},
        {"long 7-bit", QStringLiteral("13800000005"),
            QString(200, QLatin1Char('x')).replace(150, 5, QStringLiteral("{END}"))},
        {"long UCS2", QStringLiteral("13800000006"), QString(150, QChar(0x6B22)).replace(66, 2, QStringLiteral("😀"))},
    };
    for (const Case& c : cases)
        f.queue(c.number, c.text);
    // A number that would have carried a command to the modem: logged as failed, the batch goes on.
    f.queue(QStringLiteral("1380\"\r\nAT+CFUN=0"), QStringLiteral("坏号码"));
    f.queue(QStringLiteral("13800000008"), QStringLiteral("最后一条"));

    QVERIFY(f.sendAndWait());
    QCOMPARE(f.outbox()->sendingState(), TFSmsState::SendingState::Idle);
    QVERIFY(f.outbox()->BB_DealSms->isEnabled());
    QVERIFY(!f.outbox()->BB_stop->isEnabled());
    QCOMPARE(f.queued(), 0);
    QCOMPARE(f.logRows(),
        QStringList({"13800000001|是", "13800000002|是", "+8613800000003|是", "13800000004|是", "13800000005|是",
            "13800000006|是", "1380\"\r\nAT+CFUN=0|否", "13800000008|是"}));
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("发送完毕。")));
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("错误.号码无效，没有发送：")));
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("短信内容超过70汉字，需要分3部分发送。")));
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("短信内容超过160英文，需要分2部分发送。")));
    for (const QString& line : f.modem().commands())
        QVERIFY2(!line.contains(QLatin1String("CFUN")), qPrintable(line));

    // What the modem keeps, joined by python3-gammu.
    const QJsonArray arrived = f.modem().messages();
    QCOMPARE(arrived.size(), 7);
    QList<QStringList> pdusPerMessage;
    const QJsonArray sent = f.modem().sent();
    int k = 0;
    for (int i = 0; i < 7; ++i) {
        const Case& c
            = i < cases.size() ? cases[i] : Case {"last", QStringLiteral("13800000008"), QStringLiteral("最后一条")};
        const QJsonObject message = arrived[i].toObject();
        QCOMPARE(message[QStringLiteral("number")].toString(), c.number);
        const int parts = message[QStringLiteral("parts")].toInt();
        QCOMPARE(parts, SmsPartCount(c.text));
        // gammu 1.42 hands out a stray character for each escape; node-pdu reads those below.
        if (!hasExtensionChar(c.text))
            QVERIFY2(message[QStringLiteral("text")].toString() == c.text, c.name);
        QStringList pdus;
        for (int p = 0; p < parts; ++p, ++k) {
            const QJsonObject stored = sent[k].toObject();
            QVERIFY(stored[QStringLiteral("accepted")].toBool());
            pdus << stored[QStringLiteral("pdu")].toString();
        }
        pdusPerMessage << pdus;
    }
    QCOMPARE(k, sent.size()); // nothing sent twice, nothing else sent
    QString error;
    const QStringList texts = nodePduTexts(pdusPerMessage, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (int i = 0; i < cases.size(); ++i)
        QVERIFY2(texts[i] == cases[i].text,
            qPrintable(QString::fromLatin1(cases[i].name) + QStringLiteral(": ") + texts[i]));
}

void OutboxTest::batchOfNSendsNThenPausesAndGoesOn_data()
{
    QTest::addColumn<int>("batch");
    QTest::addColumn<int>("queued");
    QTest::newRow("N = 3 of 10") << 3 << 10;
    QTest::newRow("N = 1 sends one") << 1 << 3;
}

void OutboxTest::batchOfNSendsNThenPausesAndGoesOn()
{
    QFETCH(int, batch);
    QFETCH(int, queued);
    OutboxFixture f;
    QVERIFY2(f.ready(QString::number(batch), QStringLiteral("2"), QStringLiteral("0")), qPrintable(f.error()));
    for (int i = 0; i < queued; ++i)
        f.queue(QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("第%1条").arg(i));
    QVERIFY(f.sendAndWait());
    QCOMPARE(f.logRows().size(), batch);
    QCOMPARE(f.queued(), queued - batch);
    QCOMPARE(f.outbox()->sendingState(), TFSmsState::SendingState::Paused);
    QVERIFY(f.outbox()->BB_DealSms->isEnabled());
    QVERIFY(!f.outbox()->BB_stop->isEnabled());
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("暂停2分钟后开始发送（开始时间")));

    // The pause counts its minutes in the log, then starts the next batch by itself.
    auto* minutes = f.outbox()->findChild<QTimer*>(QStringLiteral("tmrWaitMin"));
    QVERIFY(minutes && minutes->isActive());
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    minutes->setInterval(20);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    // Each minute the pane goes back to where the pause began and says how long it has waited.
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("已暂停2分钟")));
    QVERIFY(!f.outbox()->logText().contains(QStringLiteral("已暂停1分钟")));
    QVERIFY(!f.outbox()->logText().contains(QStringLiteral("已暂停3分钟")));
    QCOMPARE(f.logRows().size(), 2 * batch);
    QCOMPARE(f.queued(), queued - 2 * batch);
}

void OutboxTest::moreThanThreeFailuresInARowPause()
{
    OutboxFixture f;
    QVERIFY2(f.ready(QStringLiteral("0"), QStringLiteral("5"), QStringLiteral("0")), qPrintable(f.error()));
    f.queueNumbered(6, QStringLiteral("1390000000"));
    QVERIFY(f.modem().send(QStringLiteral("fault SEND 0 +CMS ERROR: 500")));
    QVERIFY(f.sendAndWait());
    // Four failures: the fifth message is not taken.
    QCOMPARE(f.logRows(), QStringList({"13900000000|否", "13900000001|否", "13900000002|否", "13900000003|否"}));
    QCOMPARE(f.queued(), 2);
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("错误.(+CMS ERROR: 500)")));
    QVERIFY(f.outbox()->logText().contains(
        QStringLiteral("连续发送错误超过3次，暂停后再发送。\n您设置的暂停时间为：5分钟。\n暂停5分钟后开始发送")));
    QCOMPARE(f.outbox()->sendingState(), TFSmsState::SendingState::Paused);
}

void OutboxTest::stopEndsAfterTheMessageInHandWithoutBlocking()
{
    OutboxFixture f;
    QVERIFY2(f.ready(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")), qPrintable(f.error()));
    f.queueNumbered(4, QStringLiteral("1370000000"));
    // The modem takes a second over each answer, well within the 25 s (5 s at this scale).
    Clock::setTimeScale(0.2);
    QVERIFY(f.modem().send(QStringLiteral("delay SEND 0 1000")));
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    f.startRun();
    QTRY_COMPARE(f.logRows().size(), 1);
    f.outbox()->BB_stop->click();
    QVERIFY(!f.outbox()->BB_stop->isEnabled());
    QVERIFY(!f.outbox()->BB_DealSms->isEnabled()); // back only when the run has ended
    // The window thread goes on meanwhile; the end of the run brings the buttons back.
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).value<RunEnd>(), RunEnd::Stopped);
    QCOMPARE(f.outbox()->sendingState(), TFSmsState::SendingState::Idle);
    QVERIFY(f.outbox()->BB_DealSms->isEnabled());
    QCOMPARE(f.logRows(), QStringList({"13700000000|是", "13700000001|是"}));
    QCOMPARE(f.queued(), 2);
}

void OutboxTest::closingTheProgramDuringARunEndsIt()
{
    OutboxFixture f;
    QVERIFY2(f.ready(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")), qPrintable(f.error()));
    f.queue(QStringLiteral("13700000000"), QStringLiteral("一"));
    f.queue(QStringLiteral("13700000001"), QStringLiteral("二"));
    // The modem takes the message and never answers: the worker waits on the port (25 s, 5 s at this scale).
    Clock::setTimeScale(0.2);
    QVERIFY(f.modem().send(QStringLiteral("fault SEND 0 NONE")));
    f.startRun();
    QTRY_VERIFY(f.modem().sent().size() == 1);
    QElapsedTimer clock;
    clock.start();
    f.closeOutbox();
    // Far less than the wait of the worker: closing does not wait for the modem.
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    Clock::setTimeScale(0.05);

    // The next start leaves no row marked and sends nothing twice: the message in hand is logged "否".
    QVERIFY(f.makeOutbox());
    QCOMPARE(f.value(QStringLiteral("select count(*) from Ready_sms where SendState <> 0")).toInt(), 0);
    QCOMPARE(f.logRows(), QStringList {"13700000000|否"});
    QCOMPARE(f.queued(), 1);
}

void OutboxTest::interruptedRunIsReportedAtTheNextStart()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    // A run that ended with the program between the send and the log row.
    const qint64 id = f.queue(QStringLiteral("13700000000"), QStringLiteral("一"));
    f.queue(QStringLiteral("13700000001"), QStringLiteral("二"));
    QVERIFY(Db::exec(
        DM_ADOConn->ADOConn(), QStringLiteral("update Ready_sms set SendState = 1 where ReadySmsId = ?"), {id}));
    QVERIFY(f.makeOutbox());
    QVERIFY(f.outbox()->logText().contains(
        QStringLiteral("上次发送中断，无法确认是否已发出，已记入发送日志（否），不会自动重发：13700000000")));
    QCOMPARE(f.logRows(), QStringList {"13700000000|否"});
    f.setPacing(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"));
    QVERIFY(f.sendAndWait());
    QCOMPARE(f.logRows(), QStringList({"13700000000|否", "13700000001|是"}));
    QCOMPARE(f.modem().sent().size(), 1);
}

void OutboxTest::vanishingPortLosesNoRowAndSendsNoneTwice_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QStringList>("firstRun");
    QTest::addColumn<int>("leftQueued");
    // The third message reaches the modem, which goes before answering: it may have gone out.
    QTest::newRow("during a message") << "vanish during 3"
                                      << QStringList({"13600000000|是", "13600000001|是", "13600000002|否"}) << 3;
    // The port goes right after the second answer: the third message never left. Whether the answer was read
    // before the port went is up to the timing; unread, the second message counts as not confirmed.
    QTest::newRow("between messages") << "vanish after 2" << QStringList({"13600000000|是", "13600000001|[是否]"}) << 4;
}

void OutboxTest::vanishingPortLosesNoRowAndSendsNoneTwice()
{
    QFETCH(QString, plan);
    QFETCH(QStringList, firstRun);
    QFETCH(int, leftQueued);
    OutboxFixture f;
    QVERIFY2(f.ready(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")), qPrintable(f.error()));
    QStringList numbers;
    for (int i = 0; i < 6; ++i) {
        numbers << QStringLiteral("1360000000%1").arg(i);
        f.queue(numbers.last(), QStringLiteral("订单%1已发货").arg(i));
    }
    QVERIFY(f.modem().send(plan));
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    QVERIFY(f.sendAndWait());
    QCOMPARE(finished.at(0).at(0).value<RunEnd>(), RunEnd::PortLost);
    const QStringList rows = f.logRows();
    QCOMPARE(rows.size(), firstRun.size());
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY2(QRegularExpression(QLatin1Char('^')
                     + QString(firstRun[i]).replace(QLatin1Char('|'), QStringLiteral("\\|")) + QLatin1Char('$'))
                     .match(rows[i])
                     .hasMatch(),
            qPrintable(rows[i]));
    QCOMPARE(f.queued(), leftQueued);
    QCOMPARE(f.outbox()->sendingState(), TFSmsState::SendingState::Idle);
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("发送停止"))
        || f.outbox()->logText().contains(QStringLiteral("仍在待发列表中")));

    // The device comes back; the user starts again and the rest goes, once each.
    QVERIFY(f.modem().send(QStringLiteral("return")));
    QVERIFY(f.sendAndWait());
    QCOMPARE(f.queued(), 0);
    QStringList all = f.logRows();
    QCOMPARE(all.size(), 6);
    QStringList arrived;
    for (const QJsonValue& m : f.modem().messages())
        arrived << m.toObject()[QStringLiteral("number")].toString();
    arrived.sort();
    QCOMPARE(arrived, numbers);
}

void OutboxTest::textModeSendsInTheModemsCharacterSet()
{
    OutboxFixture f;
    QVERIFY2(f.readyAfter({QStringLiteral("cmgf0 error")}), qPrintable(f.error()));
    f.queue(QStringLiteral("+8613800000001"), QStringLiteral("您好，到货了"));
    f.queue(QStringLiteral("13800000002"), QStringLiteral("a@b{c}"));
    QVERIFY(f.sendAndWait());
    QVERIFY(f.outbox()->isTextMode());
    QVERIFY(f.outbox()->isUcs2());
    QCOMPARE(f.logRows(), QStringList({"+8613800000001|是", "13800000002|是"}));
    const QJsonArray sent = f.modem().sent();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].toObject()[QStringLiteral("kind")].toString(), QStringLiteral("text"));
    QCOMPARE(sent[0].toObject()[QStringLiteral("number")].toString(), QStringLiteral("+8613800000001"));
    QCOMPARE(sent[0].toObject()[QStringLiteral("type")].toInt(), 145);
    QCOMPARE(sent[0].toObject()[QStringLiteral("text")].toString(), QStringLiteral("您好，到货了"));
    QCOMPARE(sent[1].toObject()[QStringLiteral("text")].toString(), QStringLiteral("a@b{c}"));
}

void OutboxTest::textModeWithoutUcs2RefusesChinese()
{
    OutboxFixture f;
    QVERIFY2(f.readyAfter({QStringLiteral("cmgf0 error"), QStringLiteral("fault AT+CSCS=\"UCS2\" 0 ERROR")}),
        qPrintable(f.error()));
    f.queue(QStringLiteral("13800000001"), QStringLiteral("您好"));
    f.queue(QStringLiteral("13800000002"), QStringLiteral("Price: 5$ @shop"));
    QVERIFY(f.sendAndWait());
    QVERIFY(!f.outbox()->isUcs2());
    QCOMPARE(f.logRows(), QStringList({"13800000001|否", "13800000002|是"}));
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("文本模式无法发送中文")));
    const QJsonArray sent = f.modem().sent();
    QCOMPARE(sent.size(), 1); // never raw UTF-8 bytes
    QCOMPARE(sent[0].toObject()[QStringLiteral("charset")].toString(), QStringLiteral("GSM"));
    QCOMPARE(sent[0].toObject()[QStringLiteral("text")].toString(), QStringLiteral("Price: 5$ @shop"));
}

void OutboxTest::textModeInUcs2SplitsEveryTextAtSeventy()
{
    OutboxFixture f;
    QVERIFY2(f.readyAfter({QStringLiteral("cmgf0 error")}), qPrintable(f.error()));
    // Every text goes in UCS2 here, English ones too: 70 characters a message, parts of 67.
    QString english;
    for (int i = 0; english.size() < 170; ++i)
        english += QStringLiteral("Order %1 shipped. ").arg(i);
    english.truncate(170);
    f.queue(QStringLiteral("13800000001"), english);
    f.queue(QStringLiteral("13800000002"), english.left(100));
    f.queue(QStringLiteral("13800000003"), english.left(70));
    f.queue(QStringLiteral("13800000004"), QString(71, QChar(0x559C)));
    QVERIFY(f.sendAndWait());
    QVERIFY(f.outbox()->isTextMode());
    QVERIFY(f.outbox()->isUcs2());
    QCOMPARE(f.logRows(), QStringList({"13800000001|是", "13800000002|是", "13800000003|是", "13800000004|是"}));
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("短信内容超过70汉字，需要分3部分发送。")));
    QStringList parts;
    QMap<QString, QString> arrived;
    for (const QJsonValue& v : f.modem().sent()) {
        const QJsonObject m = v.toObject();
        QVERIFY2(m[QStringLiteral("accepted")].toBool(), qPrintable(m[QStringLiteral("error")].toString()));
        QCOMPARE(m[QStringLiteral("dcs")].toInt(), 8);
        const QString number = m[QStringLiteral("number")].toString();
        parts << number.right(1) + QLatin1Char(':') + QString::number(m[QStringLiteral("text")].toString().size());
        arrived[number] += m[QStringLiteral("text")].toString();
    }
    QCOMPARE(parts, QStringList({"1:67", "1:67", "1:36", "2:67", "2:33", "3:70", "4:67", "4:4"}));
    // The parts in order make the whole text.
    QCOMPARE(arrived.value(QStringLiteral("13800000001")), english);
    QCOMPARE(arrived.value(QStringLiteral("13800000002")), english.left(100));
}

void OutboxTest::terminalSendsInPartsOfSeventy()
{
    OutboxFixture f(ModemSimulator::Mode::Fwt);
    QVERIFY2(f.readyTerminal(), qPrintable(f.error()));
    const QString text = QString(150, QChar(0x559C));
    f.queue(QStringLiteral("13300000001"), text, QStringLiteral("电信"));
    f.queue(QStringLiteral("13300000002"), QStringLiteral("短信"), QStringLiteral("电信"));
    QVERIFY(f.sendAndWait());
    QCOMPARE(f.logRows(), QStringList({"13300000001|是", "13300000002|是"}));
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("您选择的是使用电信无线固话发送短信......")));
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("短信内容超过70汉字，需要分3部分发送。")));
    const QJsonArray sent = f.modem().sent();
    QCOMPARE(sent.size(), 4);
    QStringList lengths;
    for (const QJsonValue& v : sent) {
        QCOMPARE(v.toObject()[QStringLiteral("kind")].toString(), QStringLiteral("fwt"));
        lengths << QString::number(v.toObject()[QStringLiteral("text")].toString().size());
    }
    QCOMPARE(lengths, QStringList({"70", "70", "10", "2"}));
}

void OutboxTest::terminalAnswers_data()
{
    QTest::addColumn<QString>("answer"); // the simulator's command for the terminal's answer
    QTest::addColumn<QString>("isOk"); // of every sent-log row
    QTest::addColumn<int>("logged"); // of the five messages queued
    QTest::addColumn<QString>("logLine"); // of the outbox's log for each message

    // Answered within the wait (1 s at this scale).
    QTest::newRow("+CMS: and OK") << "fwt-answer cms"
                                  << "是" << 5 << "完成.";
    // Nothing against the plain OK until the wait is over: taken.
    QTest::newRow("plain OK") << "fwt-answer ok"
                              << "是" << 5 << "完成.";
    QTest::newRow("OK, +CMS: later") << "fwt-answer ok-cms 100"
                                     << "是" << 5 << "完成.";
    // The report after the OK decides: four failures in a row pause the sending.
    QTest::newRow("OK, error later") << "fwt-answer ok-error 100"
                                     << "否" << 4 << "错误.(+CMS ERROR: 500)";
    // No answer at all: it may have gone out, so it is not confirmed, and not sent again.
    QTest::newRow("no answer") << "fault AT+CMGS 0 NONE"
                               << "否" << 4
                               << "错误.(等待应答超时)短信已交给设备但没有得到确认，可能已经发出，不会自动重发。";
}

void OutboxTest::terminalAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QString, isOk);
    QFETCH(int, logged);
    QFETCH(QString, logLine);
    OutboxFixture f(ModemSimulator::Mode::Fwt);
    QVERIFY2(f.readyTerminal(), qPrintable(f.error()));
    Clock::setTimeScale(0.04);
    QVERIFY(f.modem().send(answer));
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("insert into S_CustomInfo (CustomName, mobileNo, nodeId) values ('王五', '13300000000', 1)")));
    f.queueNumbered(5, QStringLiteral("1330000000"));
    QVERIFY(f.sendAndWait());

    QStringList expected;
    for (int i = 0; i < logged; ++i)
        expected << QStringLiteral("1330000000%1|%2").arg(i).arg(isOk);
    QCOMPARE(f.logRows(), expected);
    QCOMPARE(f.queued(), 5 - logged);
    QCOMPARE(f.outbox()->logText().count(logLine), logged);
    QCOMPARE(f.outbox()->logText().contains(QStringLiteral("连续发送错误超过3次")), logged < 5);
    QCOMPARE(f.modem().sent().size(), logged);
    // The customer's dates follow what the log says.
    QCOMPARE(f.value(QStringLiteral("select LastSmsDate is not null from S_CustomInfo where mobileNo = '13300000000'"))
                 .toBool(),
        isOk == QStringLiteral("是"));
}

void OutboxTest::terminalNotDetectedRefusesToStart()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    QVERIFY(f.modem().send(QStringLiteral("silent on")));
    QVERIFY(f.makeOutbox());
    QVERIFY(!f.outbox()->getMobileLinked());
    f.outbox()->chkFwtSms->setChecked(true);
    f.queue(QStringLiteral("13300000001"), QStringLiteral("短信"));
    // The start may ask the port once more before it refuses.
    QString problems;
    QVERIFY2(startRefusedWithoutTerminal(f, &problems), qPrintable(problems));
    QCOMPARE(f.queued(), 1);
    QVERIFY(!f.outbox()->getMobileLinked());
    QVERIFY(f.modem().sent().isEmpty());
}

void OutboxTest::terminalLostIsLinkedAgainAtStart()
{
    OutboxFixture f(ModemSimulator::Mode::Fwt);
    QVERIFY2(f.ready(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")), qPrintable(f.error()));
    QVERIFY(f.outbox()->getMobileLinked());
    f.outbox()->chkFwtSms->setChecked(true);
    f.queue(QStringLiteral("13300000001"), QStringLiteral("一"), QStringLiteral("电信"));
    QVERIFY(f.sendAndWait());
    QCOMPARE(f.logRows(), QStringList {"13300000001|是"});

    // The terminal's cable comes out: a start while it is away says so and sends nothing.
    QVERIFY(f.modem().send(QStringLiteral("vanish")));
    QTRY_VERIFY_WITH_TIMEOUT(!f.outbox()->getMobileLinked(), 10000);
    f.queue(QStringLiteral("13300000002"), QStringLiteral("二"), QStringLiteral("电信"));
    QString problems;
    QVERIFY2(startRefusedWithoutTerminal(f, &problems), qPrintable(problems));
    QCOMPARE(f.queued(), 1);

    // Plugged in again: "开始发送" links it and sends, without saving the settings first.
    QVERIFY(f.modem().send(QStringLiteral("return")));
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    f.startRun();
    VERIFY_MESSAGES(f.messages());
    QVERIFY(finished.wait(20000));
    VERIFY_MESSAGES(f.messages());
    QCOMPARE(f.logRows(), QStringList({"13300000001|是", "13300000002|是"}));
    QCOMPARE(f.queued(), 0);
    QVERIFY(f.outbox()->getMobileLinked());
    QStringList numbers;
    for (const QJsonValue& m : f.modem().messages())
        numbers << m.toObject()[QStringLiteral("number")].toString();
    QCOMPARE(numbers, QStringList({"13300000001", "13300000002"}));
    auto* status = f.outbox()->findChild<QLabel*>(QStringLiteral("StatusBar1_0"));
    QVERIFY2(status->text().startsWith(QStringLiteral("手机已连接，端口：") + f.modem().portPath()),
        qPrintable(status->text()));
}

void OutboxTest::missingCentreIsAskedOnceAndWritten()
{
    OutboxFixture f;
    QVERIFY2(f.readyAfter({QStringLiteral("csca empty")}), qPrintable(f.error()));
    f.queue(QStringLiteral("13800000001"), QStringLiteral("你好"));
    bool asked = false;
    ModalDriver::whenModal<QInputDialog>(
        [&](QInputDialog* input) {
            asked = true;
            QVERIFY(input->labelText().startsWith(QStringLiteral("您的手机无法读取短信中心地址，请手工输入")));
            input->setTextValue(QStringLiteral("+8613800571500"));
            input->accept();
        },
        20000);
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    f.startRun();
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() == 2, 30000);
    QVERIFY(asked);
    QCOMPARE(finished.at(0).at(0).value<RunEnd>(), RunEnd::CentreMissing);
    QCOMPARE(finished.at(1).at(0).value<RunEnd>(), RunEnd::QueueEmpty);
    QCOMPARE(f.logRows(), QStringList {"13800000001|是"});
    QVERIFY(f.modem().commands().contains(QStringLiteral("AT+CSCA=\"+8613800571500\",145")));
    QFile file(f.folder().file(QStringLiteral("defaultcsca.ini")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readLine().trimmed(), QByteArray("+8613800571500"));
}

void OutboxTest::wrongCentreAnswerSaysNothingWasSent_data()
{
    QTest::addColumn<QString>("answer"); // empty: the box is cancelled
    QTest::newRow("wrong number") << "13800571500";
    QTest::newRow("cancelled") << "";
}

void OutboxTest::wrongCentreAnswerSaysNothingWasSent()
{
    QFETCH(QString, answer);
    OutboxFixture f;
    QVERIFY2(f.readyAfter({QStringLiteral("csca empty")}), qPrintable(f.error()));
    f.queue(QStringLiteral("13800000001"), QStringLiteral("你好"));
    ModalDriver::whenModal<QInputDialog>(
        [&](QInputDialog* input) {
            if (answer.isEmpty()) {
                input->reject();
                return;
            }
            input->setTextValue(answer);
            input->accept();
        },
        20000);
    if (!answer.isEmpty())
        f.messages().expect(MsgIcon::Information, QStringLiteral("输入有误，正确的格式类似于：+8613800571500"));
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    f.startRun();
    QVERIFY(finished.wait(20000));
    VERIFY_MESSAGES(f.messages());
    QCOMPARE(finished.at(0).at(0).value<RunEnd>(), RunEnd::CentreMissing);
    QVERIFY2(f.outbox()->logText().endsWith(QStringLiteral("没有短信中心地址，短信没有发送，仍在待发列表中。")),
        qPrintable(f.outbox()->logText()));
    QCOMPARE(f.outbox()->sendingState(), TFSmsState::SendingState::Idle);
    QCOMPARE(f.queued(), 1);
    QVERIFY(f.modem().sent().isEmpty());
}

void OutboxTest::automaticStartNeverOpensADialog()
{
    OutboxFixture f;
    QVERIFY2(f.readyAfter({QStringLiteral("csca empty")}), qPrintable(f.error()));
    f.queue(QStringLiteral("13800000001"), QStringLiteral("你好"));
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    f.outbox()->refreshGrid();
    // Without a centre typed before, an unattended start says why and waits for the user (no box is expected).
    f.outbox()->startSending(TFSmsState::StartKind::Automatic);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(0).at(0).value<RunEnd>(), RunEnd::CentreMissing);
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("自动发送没有开始，请手动开始发送")));
    QCOMPARE(f.queued(), 1);

    // With the centre typed at an earlier start, it is written without asking.
    QFile file(f.folder().file(QStringLiteral("defaultcsca.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("+8613900571500\r\n");
    file.close();
    f.outbox()->startSending(TFSmsState::StartKind::Automatic);
    QVERIFY(finished.wait(20000));
    QCOMPARE(finished.at(1).at(0).value<RunEnd>(), RunEnd::QueueEmpty);
    QCOMPARE(f.logRows(), QStringList {"13800000001|是"});
    QVERIFY(f.modem().commands().contains(QStringLiteral("AT+CSCA=\"+8613900571500\",145")));
}

void OutboxTest::timedStartComparesMoments()
{
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    QVERIFY(f.makeOutbox());
    Clock::setFixed(QDateTime(QDate(2024, 3, 8), QTime(23, 58, 30)));
    auto* box = f.outbox()->findChild<QCheckBox*>(QStringLiteral("chkTimeSend"));
    auto* editor = f.outbox()->findChild<QDateTimeEdit*>(QStringLiteral("dtpTimeSend"));
    auto* timer = f.outbox()->findChild<QTimer*>(QStringLiteral("Tm_Send"));
    editor->setDateTime(QDateTime(QDate(2024, 3, 8), QTime(23, 59)));
    box->setChecked(true);
    QVERIFY(timer->isActive());
    QVERIFY(!editor->isHidden());
    // Before the set moment nothing happens.
    QMetaObject::invokeMethod(timer, "timeout");
    QVERIFY(box->isChecked());
    // After midnight, within two minutes of the set moment, it fires.
    Clock::setFixed(QDateTime(QDate(2024, 3, 9), QTime(0, 0, 10)));
    QMetaObject::invokeMethod(timer, "timeout");
    QVERIFY(!box->isChecked());
    QVERIFY(!timer->isActive());
    QVERIFY(editor->isHidden());
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("启动定时发送：2024-03-08 23:59\n没有待发送短信")));

    // More than two minutes late: no start.
    box->setChecked(true);
    Clock::setFixed(QDateTime(QDate(2024, 3, 9), QTime(0, 1, 1)));
    QMetaObject::invokeMethod(timer, "timeout");
    QVERIFY(box->isChecked());
}

void OutboxTest::timedStartIsSetOnTodayAfterDaysInTheTray()
{
    OutboxFixture f;
    const auto clock = qScopeGuard([] { Clock::reset(); });
    // The window is built when the program starts, and stays in the tray.
    Clock::setFixed(QDateTime(QDate(2024, 3, 8), QTime(9, 10)));
    QVERIFY2(f.start(), qPrintable(f.error()));
    QVERIFY(f.makeOutbox());
    auto* box = f.outbox()->findChild<QCheckBox*>(QStringLiteral("chkTimeSend"));
    auto* editor = f.outbox()->findChild<QDateTimeEdit*>(QStringLiteral("dtpTimeSend"));
    auto* timer = f.outbox()->findChild<QTimer*>(QStringLiteral("Tm_Send"));

    struct Case
    {
        QDateTime ticked; // when the user ticks "定时发送"
        QDateTime shown; // what the editor shows then
        QTime typed; // the time the user sets
        QDateTime starts; // the moment the batch starts
    };
    const QList<Case> cases = {
        // The time of day the editor holds is past today: the next whole hour.
        {QDateTime(QDate(2024, 3, 10), QTime(15, 20, 40)), QDateTime(QDate(2024, 3, 10), QTime(16, 0)), QTime(22, 0),
            QDateTime(QDate(2024, 3, 10), QTime(22, 0))},
        // The time set last is still to come today: it stays.
        {QDateTime(QDate(2024, 3, 12), QTime(8, 0)), QDateTime(QDate(2024, 3, 12), QTime(22, 0)), QTime(22, 30),
            QDateTime(QDate(2024, 3, 12), QTime(22, 30))},
        // Late at night the next hour is tomorrow's.
        {QDateTime(QDate(2024, 3, 13), QTime(23, 5)), QDateTime(QDate(2024, 3, 14), QTime(0, 0)), QTime(1, 0),
            QDateTime(QDate(2024, 3, 14), QTime(1, 0))},
    };
    for (const Case& c : cases) {
        Clock::setFixed(c.ticked);
        box->click();
        QVERIFY(box->isChecked());
        QVERIFY(!editor->isHidden());
        QCOMPARE(editor->dateTime(), c.shown);
        editor->setFocus();
        editor->setTime(c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        VERIFY_MESSAGES(f.messages());
        QCOMPARE(editor->dateTime(), c.starts);
        // A minute before, nothing; at the moment, the start.
        Clock::setFixed(c.starts.addSecs(-60));
        QMetaObject::invokeMethod(timer, "timeout");
        QVERIFY(box->isChecked());
        Clock::setFixed(c.starts.addSecs(30));
        QMetaObject::invokeMethod(timer, "timeout");
        QVERIFY(!box->isChecked());
        QVERIFY(!timer->isActive());
        QVERIFY2(f.outbox()->logText().contains(
                     QStringLiteral("启动定时发送：") + c.starts.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
            qPrintable(f.outbox()->logText()));
    }
}

void OutboxTest::timedStartInThePastIsRefused()
{
    OutboxFixture f;
    const auto clock = qScopeGuard([] { Clock::reset(); });
    Clock::setFixed(QDateTime(QDate(2024, 3, 8), QTime(9, 10)));
    QVERIFY2(f.start(), qPrintable(f.error()));
    QVERIFY(f.makeOutbox());
    auto* box = f.outbox()->findChild<QCheckBox*>(QStringLiteral("chkTimeSend"));
    auto* editor = f.outbox()->findChild<QDateTimeEdit*>(QStringLiteral("dtpTimeSend"));
    auto* timer = f.outbox()->findChild<QTimer*>(QStringLiteral("Tm_Send"));
    Clock::setFixed(QDateTime(QDate(2024, 3, 9), QTime(20, 15, 30)));
    box->click();
    editor->setFocus();
    // The minute under way is still to come.
    editor->setTime(QTime(20, 15));
    QTest::keyClick(editor, Qt::Key_Return);
    VERIFY_MESSAGES(f.messages());
    // An earlier time is refused and said.
    editor->setTime(QTime(19, 30));
    f.messages().expect(MsgIcon::Warning, QStringLiteral("定时发送的时间2024-03-09 19:30已经过去，请重新设置。"));
    QTest::keyClick(editor, Qt::Key_Return);
    VERIFY_MESSAGES(f.messages());
    QVERIFY(box->isChecked());
    // Left so, the timed start ends at the next look at the clock, in the log, without sending.
    QMetaObject::invokeMethod(timer, "timeout");
    QVERIFY(!box->isChecked());
    QVERIFY(!timer->isActive());
    QVERIFY(editor->isHidden());
    QVERIFY2(f.outbox()->logText().contains(QStringLiteral("定时发送的时间2024-03-09 19:30已经过去，没有开始发送。")),
        qPrintable(f.outbox()->logText()));
    QVERIFY(!f.outbox()->logText().contains(QStringLiteral("启动定时发送")));

    // Enter ends the editing of the time; it does not press "开始发送", the button the window stands on.
    f.queue(QStringLiteral("13800000001"), QStringLiteral("晚上再发"));
    f.outbox()->refreshGrid();
    f.outbox()->show();
    QVERIFY(QTest::qWaitForWindowActive(f.outbox()));
    const auto hidden = qScopeGuard([&f] { f.outbox()->hide(); });
    box->click();
    editor->setFocus();
    editor->setTime(QTime(23, 0));
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    QTest::keyClick(editor, Qt::Key_Return);
    VERIFY_MESSAGES(f.messages());
    QVERIFY(!f.outbox()->isSending());
    QVERIFY(finished.isEmpty());
    QVERIFY(box->isChecked());
    QCOMPARE(f.queued(), 1);
}

void OutboxTest::queueCleaningAndEstimate()
{
    OutboxFixture f;
    QVERIFY2(f.ready(QStringLiteral("99"), QStringLiteral("51"), QStringLiteral("35")), qPrintable(f.error()));
    QSignalSpy tile(f.outbox(), &TFSmsState::waitSmsTextChanged);
    f.queue(QStringLiteral("13800000001"), QStringLiteral("同一条"));
    f.queue(QStringLiteral("13800000001"), QStringLiteral("同一条"));
    const qint64 older = f.queue(QStringLiteral("13800000002"), QStringLiteral("第一条"));
    for (int i = 0; i < 8; ++i)
        f.queue(QStringLiteral("13900000%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("其他"));
    f.queue(QStringLiteral("13800000002"), QStringLiteral("第二条"));
    f.outbox()->refreshGrid();
    QVERIFY(f.outbox()->logText().contains(QStringLiteral("手机号码和短信内容完全重复的记录：1 条，已删除，时间：")));
    QCOMPARE(f.queued(), 11);
    auto* repeat = f.outbox()->findChild<QLabel*>(QStringLiteral("lblRepeat"));
    QCOMPARE(repeat->text(), QStringLiteral("手机号码重复的记录数：1"));
    QVERIFY(repeat->styleSheet().contains(QLatin1String("red")));
    auto* grid = f.outbox()->findChild<DataGrid*>(QStringLiteral("DBGE_List"));
    // First in, first out; the older row of the repeated number drawn red.
    QCOMPARE(grid->pagedModel()->value(1, QStringLiteral("ReadySmsId")).toLongLong(), older);
    QCOMPARE(grid->cellLook(1, 0, false).foreground, QColor(Qt::red));
    QVERIFY(!grid->cellLook(0, 0, false).foreground.isValid());
    QStringList titles;
    for (int column : grid->visibleColumns())
        titles << grid->columnTitle(column);
    QCOMPARE(titles, QStringList({"所属目录", "姓名", "类型", "手机号码", "短信内容", "短信时间", "发送方"}));
    // 11 rows at 35 s: 11 × 39 s.
    QCOMPARE(f.outbox()->findChild<QLabel*>(QStringLiteral("lblCount"))->text(),
        QStringLiteral("目前待发短信共11条，需用时约0小时7分钟9秒"));
    QCOMPARE(tile.last().at(0).toString(), QStringLiteral("待发短信(11)"));
}

void OutboxTest::carrierFilterDecidesWhatIsSent()
{
    OutboxFixture f;
    QVERIFY2(f.ready(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")), qPrintable(f.error()));
    f.queue(QStringLiteral("13800000001"), QStringLiteral("移动的"), QStringLiteral("移动"));
    f.queue(QStringLiteral("13000000002"), QStringLiteral("联通的"), QStringLiteral("联通"));
    f.queue(QStringLiteral("13300000003"), QStringLiteral("电信的"), QStringLiteral("电信"));
    f.outbox()->findChild<QRadioButton*>(QStringLiteral("rbUnicom"))->setChecked(true);
    QCOMPARE(f.outbox()->findChild<DataGrid*>(QStringLiteral("DBGE_List"))->pagedModel()->rowCount(), 1);
    QVERIFY(f.sendAndWait());
    QCOMPARE(f.logRows(), QStringList {"13000000002|是"});
    QCOMPARE(f.queued(), 2);
}

void OutboxTest::logPaneShowsTheNewestLines()
{
    OutboxFixture f;
    QVERIFY2(f.ready(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")), qPrintable(f.error()));
    auto* pane = f.outbox()->findChild<QPlainTextEdit*>(QStringLiteral("mmoInfo"));
    QScrollBar* bar = pane->verticalScrollBar();
    const auto lastLineShown = [&] {
        // The last line lies inside the pane's view.
        QTextCursor end(pane->document());
        end.movePosition(QTextCursor::End);
        return pane->viewport()->rect().contains(pane->cursorRect(end).center());
    };
    int batch = 0;
    const auto queue = [&] { f.queueNumbered(25, QStringLiteral("138%1000").arg(++batch)); };

    // Sent while the outbox was hidden (as it mostly is): opened, it shows how the sending ended.
    QVERIFY(!f.outbox()->isVisible());
    queue();
    QVERIFY(f.sendAndWait());
    f.outbox()->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.outbox()));
    QVERIFY(bar->maximum() > 0);
    QVERIFY(lastLineShown());
    QVERIFY(pane->toPlainText().endsWith(QStringLiteral("发送完毕。")));

    // The user clicked into the pane, then closed the outbox; sent meanwhile, it opens on the newest lines.
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    f.outbox()->hide();
    queue();
    QVERIFY(f.sendAndWait());
    f.outbox()->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.outbox()));
    QVERIFY(lastLineShown());

    // Open while it sends: the pane follows every new line.
    queue();
    QVERIFY(f.sendAndWait());
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(lastLineShown());

    // Scrolled back to read an earlier line: new lines leave the view where the user put it.
    bar->setValue(0);
    queue();
    QVERIFY(f.sendAndWait());
    QCOMPARE(bar->value(), 0);

    // Back at the end: a pause puts the pane back to where it began, and the lines after it are followed still.
    bar->setValue(bar->maximum());
    f.setPacing(QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("0"));
    queue();
    QVERIFY(f.sendAndWait());
    QCOMPARE(f.outbox()->sendingState(), TFSmsState::SendingState::Paused);
    auto* minutes = f.outbox()->findChild<QTimer*>(QStringLiteral("tmrWaitMin"));
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    minutes->setInterval(20);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(pane->toPlainText().contains(QStringLiteral("已暂停1分钟")));
    QVERIFY(lastLineShown());
}

void OutboxTest::logPaneFollowsThroughAPauseAndAResize()
{
    OutboxFixture f;
    QVERIFY2(f.ready(QStringLiteral("25"), QStringLiteral("5"), QStringLiteral("0")), qPrintable(f.error()));
    auto* pane = f.outbox()->findChild<QPlainTextEdit*>(QStringLiteral("mmoInfo"));
    QScrollBar* bar = pane->verticalScrollBar();
    const auto lastLineShown = [&] {
        QTextCursor end(pane->document());
        end.movePosition(QTextCursor::End);
        return pane->viewport()->rect().contains(pane->cursorRect(end).center());
    };
    const auto where = [&] { return QStringLiteral("%1 of %2").arg(bar->value()).arg(bar->maximum()); };
    f.outbox()->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.outbox()));
    // Numbers too long to send to: each gets a line long enough to wrap in the pane.
    for (int i = 0; i < 35; ++i)
        f.queue(QStringLiteral("8%1").arg(i, 39, 10, QLatin1Char('0')), QStringLiteral("短信"));
    QVERIFY(f.sendAndWait());
    QCOMPARE(f.outbox()->sendingState(), TFSmsState::SendingState::Paused);
    QTest::qWait(100);
    QVERIFY(bar->maximum() > 0);
    QVERIFY(lastLineShown());

    // The user makes the outbox smaller while it waits: the lines wrap anew, the pane stays on the newest.
    const QSize size = f.outbox()->size();
    f.outbox()->resize(700, 500);
    QTest::qWait(200);
    QVERIFY2(lastLineShown(), qPrintable(where()));

    // Each minute of the pause the pane shows its newest line, in either size.
    auto* minutes = f.outbox()->findChild<QTimer*>(QStringLiteral("tmrWaitMin"));
    minutes->setSingleShot(true); // one minute at a time
    for (int minute = 1; minute <= 2; ++minute) {
        minutes->start(20);
        QTRY_VERIFY_WITH_TIMEOUT(pane->toPlainText().endsWith(QStringLiteral("已暂停%1分钟").arg(minute)), 5000);
        QTest::qWait(100);
        QVERIFY2(lastLineShown(), qPrintable(QStringLiteral("minute %1: ").arg(minute) + where()));
        QCOMPARE(bar->value(), bar->maximum());
        f.outbox()->resize(size);
        QTest::qWait(200);
    }

    // The batch after the pause is followed line by line.
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    minutes->setSingleShot(false);
    minutes->start(20);
    QVERIFY(finished.wait(30000));
    QTest::qWait(100);
    QVERIFY(pane->toPlainText().endsWith(QStringLiteral("发送完毕。")));
    QVERIFY2(lastLineShown(), qPrintable(where()));
}

void OutboxTest::lostPortIsSaidInTheStatusBar()
{
    OutboxFixture f;
    QVERIFY2(f.ready(), qPrintable(f.error()));
    f.queue(QStringLiteral("13800000001"), QStringLiteral("你好"));
    QVERIFY(f.sendAndWait());
    auto* status = f.outbox()->findChild<QLabel*>(QStringLiteral("StatusBar1_0"));
    QVERIFY2(status->text().startsWith(QStringLiteral("手机已连接，端口：")), qPrintable(status->text()));
    QSignalSpy told(f.outbox(), &TFSmsState::statusTextChanged);
    QVERIFY(f.modem().send(QStringLiteral("vanish")));
    QTRY_VERIFY_WITH_TIMEOUT(f.outbox()->logText().contains(QStringLiteral("已断开。")), 10000);
    QVERIFY(!f.outbox()->getMobileLinked());
    const QString lost = QStringLiteral("手机端口%1已断开。").arg(f.modem().portPath());
    QVERIFY2(status->text().startsWith(lost), qPrintable(status->text()));
    // The main window's status bar is told the same.
    QVERIFY(!told.isEmpty());
    QCOMPARE(told.last().at(0).toString(), status->text());
}

ORVANE_TEST_CLASS(OutboxTest)
#include "tst_outbox.moc"
