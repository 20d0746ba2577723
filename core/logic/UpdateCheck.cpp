/*
 * Decides when to remind the user of an update check, compares versions, shortens a history text
 * and downloads one address at a time. The functions of the namespace keep no state between calls;
 * the reminder's date lives in the database row that remind reads and rewrites. The download is
 * asynchronous: start sends the request, and its end comes back through the finished signal with
 * the data, an error text or the mark of a stop. A transfer replaced by a new start, or cut off by
 * the destructor, ends without that signal.
 */
#include "core/logic/UpdateCheck.h"

#include "platform/logic/Database.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSqlQuery>

namespace UpdateCheck {

namespace {

// Splits a dotted number into its parts, so " 3.10 " gives 3 and 10. Text of another form, such as
// "3.5b" or an empty one, gives nullopt rather than a zero version.
std::optional<QList<int>> parts(const QString& version)
{
    static const QRegularExpression dotted(QStringLiteral(R"(^\s*\d+(\.\d+)*\s*$)"));
    if (!dotted.match(version).hasMatch())
        return std::nullopt;
    QList<int> numbers;
    for (const QString& p : version.trimmed().split(QLatin1Char('.')))
        numbers << p.toInt();
    return numbers;
}

} // namespace

std::optional<int> compareVersions(const QString& a, const QString& b)
{
    const auto pa = parts(a);
    const auto pb = parts(b);
    if (!pa || !pb)
        return std::nullopt;
    // A missing part counts as 0, so "4.1" equals "4.1.0"; parts compare as numbers, so "3.10" is
    // above "3.9".
    for (qsizetype i = 0; i < std::max(pa->size(), pb->size()); ++i) {
        const int x = pa->value(i, 0);
        const int y = pb->value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// False also when either version can't be read, so a malformed server answer is never offered as
// newer.
bool isNewer(const QString& server, const QString& ours)
{
    const auto order = compareVersions(server, ours);
    return order && *order > 0;
}

QString historyExcerpt(const QString& history)
{
    qsizetype end = 0;
    int lines = 0;
    while (end < history.size() && lines < kHistoryLines) {
        const qsizetype next = history.indexOf(QLatin1Char('\n'), end);
        // The line break stays in the excerpt, so after a cut at a line's end the dots stand on a
        // line of their own.
        end = next < 0 ? history.size() : next + 1;
        ++lines;
    }
    end = qMin<qsizetype>(end, kHistoryChars);
    // Never half of a surrogate pair.
    if (end > 0 && end < history.size() && history.at(end - 1).isHighSurrogate())
        --end;
    if (end >= history.size())
        return history;
    return history.left(end) + QStringLiteral("……");
}

// Takes "2024-3-5" or "2024/03/05 10:00", ignoring what follows the space. An impossible date or
// one after today gives an invalid date, which keeps the day count in remind from going negative.
QDate parseCheckDate(const QString& text, const QDate& today)
{
    static const QRegularExpression form(QStringLiteral(R"(^\s*(\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:\s.*)?$)"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid() || date > today)
        return {};
    return date;
}

QString checkDateText(const QDate& date)
{
    return date.toString(Qt::ISODate);
}

ReminderResult remind(const QSqlDatabase& db, const QDate& today)
{
    ReminderResult result;
    QString error;
    QSqlQuery q = Db::query(db, QStringLiteral("select UserDefField1 from s_DBInfo"), {}, &error);
    if (!q.isActive() || !q.next()) {
        result.reminder = Reminder::NoVersionRow;
        result.error = error;
        return result;
    }
    const QString stored = q.value(0).toString().trimmed();
    q.finish();
    const auto writeToday = [&] {
        return Db::exec(
            db, QStringLiteral("update s_DBInfo set UserDefField1 = ?"), {checkDateText(today)}, &result.error);
    };
    result.last = parseCheckDate(stored, today);
    // An absent or unreadable date starts the count today without asking the user.
    if (!result.last.isValid()) {
        writeToday();
        result.reminder = Reminder::DateRenewed;
        return result;
    }
    result.days = int(result.last.daysTo(today));
    // Exactly kReminderDays days already asks.
    if (result.days < kReminderDays) {
        result.reminder = Reminder::NotYet;
        return result;
    }
    // Renewed whatever the user answers: the next reminder comes in another 100 days.
    writeToday();
    result.reminder = Reminder::Ask;
    return result;
}

} // namespace UpdateCheck

UpdateFetch::UpdateFetch(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{ }

UpdateFetch::~UpdateFetch()
{
    if (m_reply) {
        // abort() emits finished at once, so the handlers are disconnected first; otherwise they
        // would run on a half-destroyed object.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void UpdateFetch::start(const QUrl& url)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_stopped = false;
    m_tooLarge = false;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(m_timeout);
    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;
    // The total is -1 while the size is unknown; then only the received count can pass the bound.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        // Announced or not, an answer past the bound ends the transfer before it fills the memory.
        if (received > kMaxBytes || total > kMaxBytes) {
            m_tooLarge = true;
            reply->abort();
            return;
        }
        emit progressed(received, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Cleared before the signals below, so a receiver can call start again without touching
        // this ended reply.
        if (m_reply == reply)
            m_reply = nullptr;
        if (m_stopped) {
            emit finished(false, {}, {}, true);
            return;
        }
        if (m_tooLarge) {
            emit finished(false, {},
                QStringLiteral("服务器的应答过大（超过%1KB）：").arg(kMaxBytes / 1024) + reply->url().toDisplayString(),
                false);
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
            emit finished(true, reply->readAll(), {}, false);
            return;
        }
        QString error;
        // The status is 0 when no HTTP answer came; such failures take their text from the
        // branches below.
        if (status > 0 && (status < 200 || status >= 300)) {
            error = QStringLiteral("HTTP %1 %2")
                        .arg(status)
                        .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        } else if (reply->error() == QNetworkReply::OperationCanceledError) {
            // A stop and an oversized answer have returned above, so a cancellation that gets here
            // comes from the transfer timeout.
            error = QStringLiteral("连接超时");
        } else {
            error = reply->errorString();
        }
        emit finished(false, {}, error.trimmed(), false);
    });
}

void UpdateFetch::stop()
{
    if (!m_reply)
        return;
    // Set before abort(), which runs the finished handler before it returns.
    m_stopped = true;
    m_reply->abort();
}
