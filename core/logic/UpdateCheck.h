#pragma once

#include <QByteArray>
#include <QDate>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

/** The update check's rules: version order, the reminder every 100 days, and the date it keeps. */
namespace UpdateCheck {

/// Compares dotted version numbers part by part ("3.5.10" is above "3.5.7"; a missing part counts as 0):
/// -1, 0 or 1; nothing when either is not a dotted number.
std::optional<int> compareVersions(const QString& a, const QString& b);
/// True only when `server` is a dotted number above `ours`.
bool isNewer(const QString& server, const QString& ours);

/// The first lines of the server's history of changes as the question shows them: at most kHistoryLines lines
/// and kHistoryChars characters, "……" after a cut.
constexpr int kHistoryLines = 30;
constexpr int kHistoryChars = 2000;
QString historyExcerpt(const QString& history);

/// The date of the last check as stored: "yyyy-MM-dd", or the older short forms "yyyy-M-d" and "yyyy/M/d".
/// Invalid when unreadable or after `today`.
QDate parseCheckDate(const QString& text, const QDate& today);
QString checkDateText(const QDate& date);

enum class Reminder {
    NoVersionRow, // "版本信息错误"
    DateRenewed, // the stored date was empty or unreadable: today written, nothing asked
    NotYet, // fewer than 100 days
    Ask, // 100 days or more: today written, the question follows
};
struct ReminderResult
{
    Reminder reminder = Reminder::NotYet;
    QDate last;
    int days = 0;
    QString error;
};
constexpr int kReminderDays = 100;
/// Reads S_DBInfo.UserDefField1 and writes today's date where the reminder does.
ReminderResult remind(const QSqlDatabase& db, const QDate& today);

} // namespace UpdateCheck

/**
 * One file fetched over HTTP without blocking the window: progress while it arrives, a stop at any
 * time, a time-out when no data comes for a while, and any status other than 2xx as an error.
 */
class UpdateFetch : public QObject
{
    Q_OBJECT
public:
    explicit UpdateFetch(QObject* parent = nullptr);
    ~UpdateFetch() override;

    /// The files of an update check are small: a longer answer is refused as it comes, never kept whole.
    static constexpr qint64 kMaxBytes = 1 << 20;

    /// Milliseconds without data after which the transfer fails (60000 unless set).
    void setTransferTimeout(int ms) { m_timeout = ms; }
    /// Starts fetching; a fetch still running is stopped first.
    void start(const QUrl& url);
    /// Stops the running fetch; `finished` then reports it as stopped.
    void stop();
    bool isRunning() const { return m_reply; }

signals:
    void progressed(qint64 received, qint64 total);
    /// `ok` with the body, or the error text ("请求出错：…" is the caller's); `stopped` after stop().
    void finished(bool ok, const QByteArray& body, const QString& error, bool stopped);

private:
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    int m_timeout = 60000;
    bool m_stopped = false;
    bool m_tooLarge = false;
};
