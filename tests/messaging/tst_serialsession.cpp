/*
 * Drives a SerialSession against a PtyPeer that plays the modem at the other end of the port. The
 * usual path is to queue an AtRequest, wait until the peer has the command, send a scripted answer
 * and compare the AtReply given to the callback, together with the session's signals. The time
 * scale is shared by the whole process, so init shortens it for the session's waits and cleanup
 * puts it back. Replies arrive while the Qt event loop runs, so checks wait with QTRY macros or
 * qWait; two tests block a worker thread in call() instead.
 */
#include "messaging/logic/SerialSession.h"
#include "platform/logic/Clock.h"
#include "tests/messaging/PtyPeer.h"
#include "tests/support/TestMain.h"

#include <QSignalSpy>
#include <QtTest>

#include <optional>
#include <thread>

/** The port's one owner: whole-line result codes, the prompt, echo, unsolicited lines, time-outs, a vanishing port. */
class SerialSessionTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    // QTest runs the _data slot first and then its partner once per row, with init and cleanup
    // around each row, so no row sees bytes or queued requests left by another.
    void finalCodesAreWholeLines_data();
    void finalCodesAreWholeLines();
    void echoIsDroppedAndAnswersMayComeInPieces();
    void unsolicitedLinesLeaveOnTheirOwnSignal();
    void commandGetsItsOwnLinesEvenWhenTheyLookUnsolicited();
    void promptThenMessageThenConfirmation();
    void missingPromptCancelsTheInput();
    void okBeforeTheConfirmationWaitsForIt_data();
    void okBeforeTheConfirmationWaitsForIt();
    void lateAnswerIsNotTakenForTheNextCommand();
    void answerInTimeEndsTheExchange();
    void exchangesRunOneAtATimeInOrder();
    void vanishingPortEndsEveryExchange();
    void workerThreadWaitsForItsReply();
    void abandonedCallReturnsWithoutReply();
    void bytesWithoutLineEndsStayBounded();

private:
    // Returns what the callback stored by the time exchange() comes back, so it fits only a
    // request that is answered at once, such as one on a closed port. The callback writes to a
    // local variable here; use begin() when the peer has to answer.
    std::optional<AtReply> run(const AtRequest& request);
    /// Starts an exchange (with a message after the prompt when given) and waits until the peer has the command.
    std::shared_ptr<std::optional<AtReply>> begin(const QByteArray& command, const QByteArray& payload = {});

    std::unique_ptr<PtyPeer> m_peer;
    std::unique_ptr<SerialSession> m_session;
};

void SerialSessionTest::init()
{
    // Set before the session exists, so that its waits are short from the start: a time-out of
    // 6000 ms ends after 300 ms. QTest::qWait is not scaled and takes real milliseconds.
    Clock::setTimeScale(0.05);
    m_peer = std::make_unique<PtyPeer>();
    m_session = std::make_unique<SerialSession>(QStringLiteral("phone"));
    QString error;
    QVERIFY2(m_session->open(m_peer->slavePath(), 115200, &error), qPrintable(error));
}

void SerialSessionTest::cleanup()
{
    // The session goes first, while the peer still holds its end. In the other order the session
    // would meet a hang-up during teardown.
    m_session.reset();
    m_peer.reset();
    Clock::setTimeScale(1.0);
}

std::optional<AtReply> SerialSessionTest::run(const AtRequest& request)
{
    std::optional<AtReply> reply;
    m_session->exchange(request, this, [&](const AtReply& r) { reply = r; });
    return reply;
}

// The callback holds its own reference to the reply, so a reply that comes after a failed check
// has left the test function still has a place to go. The optional stays empty while the exchange
// is pending.
std::shared_ptr<std::optional<AtReply>> SerialSessionTest::begin(const QByteArray& command, const QByteArray& payload)
{
    AtRequest request;
    request.command = command;
    request.payload = payload;
    auto reply = std::make_shared<std::optional<AtReply>>();
    m_session->exchange(request, this, [reply](const AtReply& r) { *reply = r; });
    // QVERIFY returns without a value, so it cannot be used in a function that has to return one.
    if (!m_peer->waitForReceived(command))
        qWarning("the peer did not get %s", command.constData());
    return reply;
}

void SerialSessionTest::finalCodesAreWholeLines_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("finalLine");
    // What came before the final code, without that code and without blank lines: the first row
    // sends five line ends and expects two lines.
    QTest::addColumn<QStringList>("lines");
    // "OK" inside a maker's name, a word or a phone-book entry does not end the exchange.
    QTest::newRow("words holding OK") << QByteArray("\r\nNokia\r\ntoken Brooke OK?\r\n\r\nOK\r\n") << int(AtOutcome::Ok)
                                      << "OK" << QStringList {"Nokia", "token Brooke OK?"};
    // A final code counts in lower case too, but finalLine keeps the spelling the modem used.
    QTest::newRow("lower-case ok") << QByteArray("\r\nok\r\n") << int(AtOutcome::Ok) << "ok" << QStringList {};
    QTest::newRow("ERROR") << QByteArray("\r\nERROR\r\n") << int(AtOutcome::Error) << "ERROR" << QStringList {};
    QTest::newRow("ERROR in a text line")
        << QByteArray("\r\nNO ERRORS FOUND\r\nOK\r\n") << int(AtOutcome::Ok) << "OK" << QStringList {"NO ERRORS FOUND"};
    // The outcome is the same Error as for a plain ERROR; the number survives only in finalLine,
    // so that line must be kept whole.
    QTest::newRow("+CME ERROR") << QByteArray("\r\n+CME ERROR: 10\r\n") << int(AtOutcome::Error) << "+CME ERROR: 10"
                                << QStringList {};
    QTest::newRow("+CMS ERROR") << QByteArray("\r\n+CMS ERROR: 500\r\n") << int(AtOutcome::Error) << "+CMS ERROR: 500"
                                << QStringList {};
    QTest::newRow("bare LF line ends") << QByteArray("\nSIMCOM\nOK\n") << int(AtOutcome::Ok) << "OK"
                                       << QStringList {"SIMCOM"};
}

void SerialSessionTest::finalCodesAreWholeLines()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, outcome);
    QFETCH(QString, finalLine);
    QFETCH(QStringList, lines);
    AtRequest request;
    request.command = "AT+CGMI\r";
    const auto reply = std::make_shared<std::optional<AtReply>>();
    m_session->exchange(request, this, [reply](const AtReply& r) { *reply = r; });
    QVERIFY(m_peer->waitForReceived("AT+CGMI\r"));
    // Byte by byte, so that no answer is decided on a line not yet whole.
    for (char c : answer) {
        m_peer->send(QByteArray(1, c));
        QTest::qWait(1);
        // Feeding stops when the exchange ends. Had it ended too early, say at the OK in the
        // Brooke line, the rest would stay unsent and the comparisons below would show it.
        if (reply->has_value())
            break;
    }
    QTRY_VERIFY(reply->has_value());
    QCOMPARE(int((*reply)->outcome), outcome);
    QCOMPARE((*reply)->finalLine, finalLine);
    QCOMPARE((*reply)->lines, lines);
}

void SerialSessionTest::okBeforeTheConfirmationWaitsForIt_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("later"); // sent once the exchange has had time to end on the answer
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("finalLine");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("confirmed before OK") << QByteArray("\r\n+CMS: 3\r\n\r\nOK\r\n") << QByteArray()
                                         << int(AtOutcome::Ok) << "OK" << QStringList {"+CMS: 3"};
    // OK alone leaves the exchange open. RING is not the confirmation and passes by; +CMS: 3 then
    // ends the exchange, and finalLine is still the earlier OK.
    QTest::newRow("confirmed after OK") << QByteArray("\r\nOK\r\n") << QByteArray("\r\nRING\r\n\r\n+CMS: 3\r\n")
                                        << int(AtOutcome::Ok) << "OK" << QStringList {"+CMS: 3"};
    // This line does not begin with "+CMS:", so it is no confirmation but a final error, and it
    // overrides the OK already seen.
    QTest::newRow("error after OK") << QByteArray("\r\nOK\r\n") << QByteArray("\r\n+CMS ERROR: 500\r\n")
                                    << int(AtOutcome::Error) << "+CMS ERROR: 500" << QStringList {};
    // Nothing more until the time-out: the device took the command.
    QTest::newRow("plain OK") << QByteArray("\r\nOK\r\n") << QByteArray() << int(AtOutcome::Ok) << "OK"
                              << QStringList {};
    QTest::newRow("error") << QByteArray("\r\nERROR\r\n") << QByteArray() << int(AtOutcome::Error) << "ERROR"
                           << QStringList {};
}

void SerialSessionTest::okBeforeTheConfirmationWaitsForIt()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, later);
    QFETCH(int, outcome);
    QFETCH(QString, finalLine);
    QFETCH(QStringList, lines);
    QSignalSpy unsolicited(m_session.get(), &SerialSession::unsolicitedLine);
    AtRequest request;
    request.command = "AT+CMGS=13300000000,0041\r\n";
    request.timeoutMs = 40000; // 2 s at this scale
    request.confirmation = QStringLiteral("+CMS:");
    const auto reply = std::make_shared<std::optional<AtReply>>();
    m_session->exchange(request, this, [reply](const AtReply& r) { *reply = r; });
    QVERIFY(m_peer->waitForReceived(request.command));
    // True where the answer alone must end the exchange: the rows with +CMS: 3 or ERROR in it. For
    // a lone OK it is false, and the 50 ms wait below, far short of the 2 s time-out, shows the
    // exchange still open.
    const bool confirmedAtOnce = answer.contains("+CMS") || !answer.contains("OK");
    m_peer->send(answer);
    if (!confirmedAtOnce) {
        QTest::qWait(50);
        QVERIFY(!reply->has_value());
        QVERIFY(m_session->isBusy());
    }
    // Empty in three rows. After a plain OK nothing more comes and the reply takes the full 2 s,
    // which the 5 s limit leaves room for.
    m_peer->send(later);
    QTRY_VERIFY_WITH_TIMEOUT(reply->has_value(), 5000);
    QCOMPARE(int((*reply)->outcome), outcome);
    QCOMPARE((*reply)->finalLine, finalLine);
    QCOMPARE((*reply)->lines, lines);
    QCOMPARE(unsolicited.count(), later.contains("RING") ? 1 : 0);
}

void SerialSessionTest::echoIsDroppedAndAnswersMayComeInPieces()
{
    const auto holder = begin("AT+CGMI\r");
    const std::optional<AtReply>& reply = *holder;
    // The echo must appear neither as a line nor as part of WAVECOM. The cuts fall inside a line
    // and inside OK, so the session has to keep an unfinished tail from one read to the next.
    m_peer->send("AT+CGMI\r\r\nWAV");
    QTest::qWait(20);
    m_peer->send("ECOM\r\n\r\nO");
    QTest::qWait(20);
    QVERIFY(!reply);
    m_peer->send("K\r\n");
    QTRY_VERIFY(reply.has_value());
    QCOMPARE(reply->outcome, AtOutcome::Ok);
    QCOMPARE(reply->lines, QStringList {QStringLiteral("WAVECOM")});
}

void SerialSessionTest::unsolicitedLinesLeaveOnTheirOwnSignal()
{
    QSignalSpy unsolicited(m_session.get(), &SerialSession::unsolicitedLine);
    m_peer->send("\r\nRING\r\n");
    QTRY_COMPARE(unsolicited.size(), 1);
    QCOMPARE(unsolicited.at(0).at(0).toString(), QStringLiteral("RING"));

    // A ring and the caller's number in the middle of a message's answer reach the caller-id handling, and the
    // answer stays whole.
    const auto holder = begin("at+cmgs=13\r", "001100038131F90000A70361F118\x1A");
    const std::optional<AtReply>& reply = *holder;
    // The prompt has no line end, so it must be recognised in the unfinished tail that remains
    // after the two whole lines before it.
    m_peer->send("\r\nRING\r\n\r\n+CLIP: \"13912345678\",129,,,,0\r\n\r\n> ");
    QVERIFY(m_peer->waitForReceived("F118\x1A"));
    // One burst holds an unsolicited line, the command's own answer, its OK and a line that comes
    // after the exchange is over. Each line has to be sorted by itself; one decision for the whole
    // burst would misplace +CMTI or ^CEND.
    m_peer->send("\r\n+CMTI: \"SM\",3\r\n\r\n+CMGS: 12\r\n\r\nOK\r\n\r\n^CEND:1,0,104,16\r\n");
    QTRY_VERIFY(reply.has_value());
    QCOMPARE(reply->outcome, AtOutcome::Ok);
    QCOMPARE(reply->lines, QStringList {QStringLiteral("+CMGS: 12")});
    // The first RING, then RING and +CLIP before the prompt, +CMTI inside the answer and ^CEND
    // after OK make five. The last may be signalled after the reply, hence the wait.
    QTRY_COMPARE(unsolicited.size(), 5);
    QStringList seen;
    for (const auto& args : unsolicited)
        seen << args.at(0).toString();
    QCOMPARE(
        seen, QStringList({"RING", "RING", "+CLIP: \"13912345678\",129,,,,0", "+CMTI: \"SM\",3", "^CEND:1,0,104,16"}));
}

void SerialSessionTest::commandGetsItsOwnLinesEvenWhenTheyLookUnsolicited()
{
    QSignalSpy unsolicited(m_session.get(), &SerialSession::unsolicitedLine);
    // While AT+CLCC is pending, lines carrying its name are its answer and must not leave on the
    // signal as well.
    const auto holder = begin("AT+CLCC\r");
    const std::optional<AtReply>& reply = *holder;
    m_peer->send("\r\n+CLCC: 1,1,4,0,0,\"13912345678\",129\r\n\r\nOK\r\n");
    QTRY_VERIFY(reply.has_value());
    // The prefix matches in any letter case, and the line comes back as it was sent.
    QCOMPARE(reply->lineStartingWith(QStringLiteral("+clcc:")), QStringLiteral("+CLCC: 1,1,4,0,0,\"13912345678\",129"));
    QCOMPARE(unsolicited.size(), 0);
}

void SerialSessionTest::promptThenMessageThenConfirmation()
{
    const auto holder = begin("at+cmgs=13\r", "001100038131F90000A70361F118\x1A");
    const std::optional<AtReply>& reply = *holder;
    QTest::qWait(20);
    QVERIFY(!m_peer->received().contains("0011")); // nothing before the prompt
    m_peer->send("\r\n> ");
    QVERIFY(m_peer->waitForReceived("001100038131F90000A70361F118\x1A"));
    m_peer->send("\r\n+CMGS: 12\r\n\r\nOK\r\n");
    QTRY_VERIFY(reply.has_value());
    QCOMPARE(reply->outcome, AtOutcome::Ok);
    QVERIFY(reply->payloadWritten);
    QCOMPARE(reply->lines, QStringList {QStringLiteral("+CMGS: 12")});
}

void SerialSessionTest::missingPromptCancelsTheInput()
{
    AtRequest request;
    request.command = "at+cmgs=13\r";
    request.payload = "00110003\x1A";
    // This is 500 ms at this scale. The peer never prompts, and the outcome NoPrompt instead of
    // Timeout shows that this wait, not the general one, ended the exchange.
    request.promptTimeoutMs = 10000;
    std::optional<AtReply> reply;
    m_session->exchange(request, this, [&](const AtReply& r) { reply = r; });
    QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 3000);
    QCOMPARE(reply->outcome, AtOutcome::NoPrompt);
    QVERIFY(!reply->payloadWritten);
    // Escape tells the modem to drop a message it may still be waiting for; the message itself never went.
    QVERIFY(m_peer->waitForReceived("\x1B"));
    QVERIFY(!m_peer->received().contains("00110003"));
}

void SerialSessionTest::lateAnswerIsNotTakenForTheNextCommand()
{
    // The first command's answer comes after its time-out (6.1 s of 6 s); the next command must get its own.
    std::optional<AtReply> first;
    std::optional<AtReply> second;
    AtRequest a;
    a.command = "AT+CGMI\r";
    AtRequest b;
    b.command = "AT+GMI\r";
    // Sending from inside the first callback puts the late OK on the wire just as the session
    // turns to the second request. Taken at face value it would end that request with Ok; the
    // final check expects the ERROR sent later.
    m_session->exchange(a, this, [&](const AtReply& r) {
        first = r;
        m_peer->send("\r\nOK\r\n"); // the late answer, just after the time-out
    });
    m_session->exchange(b, this, [&](const AtReply& r) { second = r; });
    QTRY_VERIFY_WITH_TIMEOUT(first.has_value(), 2000);
    QCOMPARE(first->outcome, AtOutcome::Timeout);
    QVERIFY(m_peer->waitForReceived("AT+GMI\r"));
    QVERIFY(!second);
    m_peer->send("\r\nERROR\r\n");
    QTRY_VERIFY(second.has_value());
    QCOMPARE(second->outcome, AtOutcome::Error);
}

void SerialSessionTest::answerInTimeEndsTheExchange()
{
    std::optional<AtReply> reply;
    AtRequest a;
    a.command = "AT\r";
    a.timeoutMs = 6000; // 300 ms at this scale
    m_session->exchange(a, this, [&](const AtReply& r) { reply = r; });
    QVERIFY(m_peer->waitForReceived("AT\r"));
    // Half of the 300 ms, so the answer is in time. The handling of late answers must not swallow
    // this OK.
    QTest::qWait(150);
    m_peer->send("\r\nOK\r\n");
    QTRY_VERIFY(reply.has_value());
    QCOMPARE(reply->outcome, AtOutcome::Ok);
}

void SerialSessionTest::exchangesRunOneAtATimeInOrder()
{
    QStringList done;
    for (const char* command : {"AT+CGMI\r", "AT+CSCA?\r", "AT+CMGF=0\r"}) {
        AtRequest r;
        r.command = command;
        // Each entry joins the command with its final line, so the list shows the order and also
        // that no reply went to the wrong command: AT+CMGF=0 and ERROR give "AT+CMGF=0=ERROR".
        m_session->exchange(r, this, [&done, command](const AtReply& reply) {
            done << QString::fromLatin1(command).trimmed() + QLatin1Char('=') + reply.finalLine;
        });
    }
    QVERIFY(m_peer->waitForReceived("AT+CGMI\r"));
    QTest::qWait(20);
    // The second command waits for the first one's answer.
    QCOMPARE(m_peer->received(), QByteArray("AT+CGMI\r"));
    QVERIFY(m_session->isBusy());
    m_peer->send("\r\nOK\r\n");
    QVERIFY(m_peer->waitForReceived("AT+CSCA?\r"));
    m_peer->send("\r\n+CSCA: \"+8613800571500\",145\r\n\r\nOK\r\n");
    QVERIFY(m_peer->waitForReceived("AT+CMGF=0\r"));
    m_peer->send("\r\nERROR\r\n");
    QTRY_COMPARE(done.size(), 3);
    QCOMPARE(done, QStringList({"AT+CGMI=OK", "AT+CSCA?=OK", "AT+CMGF=0=ERROR"}));
    QVERIFY(!m_session->isBusy());
}

void SerialSessionTest::vanishingPortEndsEveryExchange()
{
    QSignalSpy lost(m_session.get(), &SerialSession::portLost);
    QList<AtOutcome> outcomes;
    // One request is on the wire and the other still queued when the port goes. Their time-outs
    // are 3 s at this scale, so PortClosed instead of Timeout shows that the hang-up ended both.
    for (int i = 0; i < 2; ++i) {
        AtRequest r;
        r.command = "AT\r";
        r.timeoutMs = 60000;
        m_session->exchange(r, this, [&](const AtReply& reply) { outcomes << reply.outcome; });
    }
    QVERIFY(m_peer->waitForReceived("AT\r"));
    m_peer->hangUp();
    // The outcomes are compared without a further wait, so both callbacks must have run by the
    // time portLost is seen here.
    QTRY_COMPARE(lost.size(), 1);
    QCOMPARE(outcomes, QList<AtOutcome>({AtOutcome::PortClosed, AtOutcome::PortClosed}));
    QVERIFY(!m_session->isOpen());
    // A later exchange is refused at once, not left waiting.
    AtRequest again;
    again.command = "AT\r";
    // No event loop runs inside run(), so a value here proves that the callback was called before
    // exchange() returned.
    const std::optional<AtReply> later = run(again);
    QVERIFY(later.has_value());
    QCOMPARE(later->outcome, AtOutcome::PortClosed);
}

void SerialSessionTest::workerThreadWaitsForItsReply()
{
    std::optional<AtReply> reply;
    // call() holds the worker until its reply is in, while this thread plays the modem and keeps
    // the event loop going. Joining before the answer is sent would leave nobody to send it.
    std::thread worker([&] {
        AtRequest r;
        r.command = "AT+CGMI\r";
        reply = m_session->call(r);
    });
    QVERIFY(m_peer->waitForReceived("AT+CGMI\r"));
    m_peer->send("\r\nSIEMENS\r\nOK\r\n");
    QTRY_VERIFY(reply.has_value());
    worker.join();
    QCOMPARE(reply->outcome, AtOutcome::Ok);
    QCOMPARE(reply->lines, QStringList {QStringLiteral("SIEMENS")});
}

void SerialSessionTest::abandonedCallReturnsWithoutReply()
{
    std::atomic<bool> abandon {false};
    std::atomic<bool> returned {false};
    // Starts as Ok, so PortClosed can only come from call(). It is read only after join(), whereas
    // the returned flag is read while the worker runs and therefore is atomic.
    AtOutcome outcome = AtOutcome::Ok;
    std::thread worker([&] {
        AtRequest r;
        r.command = "AT\r";
        // 30 s at this scale, far longer than the test takes, so the flag and not the time-out has
        // to end the call.
        r.timeoutMs = 600000;
        outcome = m_session->call(r, &abandon).outcome;
        returned = true;
    });
    QVERIFY(m_peer->waitForReceived("AT\r"));
    QTest::qWait(30);
    QVERIFY(!returned);
    abandon = true;
    // The window thread is not needed to end the wait: it may be the one waiting for the worker.
    worker.join();
    QCOMPARE(outcome, AtOutcome::PortClosed);
}

void SerialSessionTest::bytesWithoutLineEndsStayBounded()
{
    // A port that sends noise without line ends (a wrong baud rate) for a long time: the partial line is dropped
    // once no modem line could be that long, and the next whole line comes through on its own.
    QSignalSpy unsolicited(m_session.get(), &SerialSession::unsolicitedLine);
    // Twenty rounds make 20000 bytes without a line end, several times the 4096 characters allowed
    // below. The short waits let the session read in between, so the bound must hold across reads.
    const QByteArray noise(1000, 'x');
    for (int i = 0; i < 20; ++i) {
        m_peer->send(noise);
        QTest::qWait(2);
    }
    // The leading line end closes whatever noise is left, so RING is a line of its own. The
    // remainder may come out first as an unsolicited line, which is why first() and last() are
    // checked separately.
    m_peer->send("\r\nRING\r\n");
    QTRY_VERIFY(!unsolicited.isEmpty());
    QCOMPARE(unsolicited.last().at(0).toString(), QStringLiteral("RING"));
    QVERIFY2(unsolicited.first().at(0).toString().size() <= 4096,
        qPrintable(QString::number(unsolicited.first().at(0).toString().size())));
}

ORVANE_TEST_CLASS(SerialSessionTest)
#include "tst_serialsession.moc"
