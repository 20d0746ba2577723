#pragma once

#include "messaging/logic/PhoneLine.h"

#include <QObject>
#include <QString>
#include <QStringList>

/** How a transfer with a phone ended. */
struct TransferResult
{
    enum class Outcome {
        Complete, // the phone said "bye", or every line went
        Cancelled, // the user stopped it; what came or went so far counts
        Failed,
    };
    Outcome outcome = Outcome::Failed;
    QString code; // "ErrorCode:202" … for a failure
    QString message; // "连接出错：\r\n…" …
    int expected = 0; // the phone's count (downloads) or the lines to send (upload)
    int done = 0; // records received or lines taken
    QString reply; // the phone's answer where its count was expected, when that was no count

    bool failed() const { return outcome == Outcome::Failed; }
    /// "下载失败：" / "上传失败：" + code + "\r\n" + message.
    QString failureText(const QString& lead) const { return lead + code + QStringLiteral("\r\n") + message; }
};

/** The waits of a transfer window: the connection, each line, and the short one for the phone's "bye" to a quit. */
struct TransferTimeouts
{
    int connectMs = 10100; // 101 times 100 ms
    int readMs = 30000;
    int quitMs = 1000;
    /// The same after the time scale of the program's clock.
    static TransferTimeouts scaled();
};

/**
 * A download from the companion app (contacts 6, messages 1, call log 9): the opening line, the phone's count N,
 * then "goon" and one record line at a time until the phone says "bye". Record lines come URL-decoded; a line
 * that cannot be decoded is reported as bad and the download goes on. Cancel sends "<quit>quit</quit>" after the
 * record in hand and ends with what came. Runs without blocking; finished() comes exactly once.
 */
class PhoneDownload : public QObject
{
    Q_OBJECT
public:
    explicit PhoneDownload(QObject* parent = nullptr);
    ~PhoneDownload() override;

    void setTimeouts(const TransferTimeouts& timeouts) { m_timeouts = timeouts; }
    void start(const QString& ip, int transfer, const QString& where = {});
    void cancel();
    bool isRunning() const { return m_step != Step::Idle; }

signals:
    void countKnown(int count);
    void recordReceived(const QString& record);
    void badRecord(const QString& line);
    void finished(const TransferResult& result);

private:
    enum class Step { Idle, Connecting, Count, Records, Quitting };

    void onOpened();
    void onLine(const QString& line);
    void onFailed(PhoneLine::Failure failure, const QString& error);
    void finish(TransferResult::Outcome outcome, const QString& code = {}, const QString& message = {});

    PhoneLine* m_line = nullptr;
    TransferTimeouts m_timeouts;
    Step m_step = Step::Idle;
    int m_transfer = 0;
    QString m_where;
    bool m_cancel = false;
    TransferResult m_result;
};

/**
 * The phone-book upload (transfer 7): the opening line and its answer, then one line per contact, each answered,
 * and the closing line. Cancel stops after the line in hand. Runs without blocking; finished() comes once.
 */
class PhoneBookSend : public QObject
{
    Q_OBJECT
public:
    explicit PhoneBookSend(QObject* parent = nullptr);
    ~PhoneBookSend() override;

    void setTimeouts(const TransferTimeouts& timeouts) { m_timeouts = timeouts; }
    /// `lines`: the contact lines (PhoneRecords::uploadLine), sent URL-encoded.
    void start(const QString& ip, const QStringList& lines);
    void cancel() { m_cancel = true; }
    bool isRunning() const { return m_step != Step::Idle; }

signals:
    void lineTaken(int done, int total);
    void finished(const TransferResult& result);

private:
    enum class Step { Idle, Connecting, Opening, Lines, Quitting };

    void onOpened();
    void onLine(const QString& line);
    void onFailed(PhoneLine::Failure failure, const QString& error);
    void sendNext();
    void finish(TransferResult::Outcome outcome, const QString& code = {}, const QString& message = {});

    PhoneLine* m_line = nullptr;
    TransferTimeouts m_timeouts;
    Step m_step = Step::Idle;
    QStringList m_lines;
    int m_next = 0;
    bool m_cancel = false;
    TransferResult::Outcome m_ending = TransferResult::Outcome::Complete;
};
