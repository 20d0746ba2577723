/*
 * Holds a conversation with a phone in which each question waits for its answer, and separately
 * builds a text about a customer from the database. start opens the line, onOpened asks for the
 * handshake, and from then on each answer in onLine decides whether sendPiece asks the next thing
 * or finish ends the run. The handlers share m_step, which tells what kind of answer is due, and
 * m_next, which tells what piece it belongs to.
 */
#include "messaging/logic/ReminderUpload.h"

#include "messaging/logic/OnlinePhones.h"
#include "platform/logic/Database.h"
#include "platform/logic/Registry.h"

#include <QSqlQuery>
#include <QTimer>

using namespace PhoneProtocol;

// The phones are kept by reference and must outlive this object; the line is a child and is
// deleted with it.
ReminderUpload::ReminderUpload(const OnlinePhones& phones, QObject* parent)
    : QObject(parent)
    , m_phones(phones)
    , m_line(new PhoneLine(this))
{
    connect(m_line, &PhoneLine::opened, this, &ReminderUpload::onOpened);
    connect(m_line, &PhoneLine::lineRead, this, &ReminderUpload::onLine);
    connect(m_line, &PhoneLine::failed, this, &ReminderUpload::onFailed);
}

ReminderUpload::~ReminderUpload() = default;

void ReminderUpload::setTimeouts(int connectMs, int readMs)
{
    m_line->setTimeouts(connectMs, readMs);
}

void ReminderUpload::start(const QString& phone, const ReminderEntry& entry)
{
    m_line->cancel();
    m_phone = phone;
    m_pieces = reminderPieces(reminderMessage(entry));
    m_next = 0;
    m_taken = 0;
    const std::optional<QString> ip = m_phones.addressOf(phone);
    if (!ip) {
        m_step = Step::Connecting;
        // The failure is delayed to the event loop, so finished() does not fire inside start. Once
        // cancel has set the step to Idle, or another phone is being tried, the delayed call does
        // nothing.
        QTimer::singleShot(0, this, [this, phone] {
            if (m_step == Step::Connecting && m_phone == phone)
                finish(false, QStringLiteral("没有找到该手机：") + phone);
        });
        return;
    }
    m_step = Step::Connecting;
    m_line->open(*ip);
}

void ReminderUpload::cancel()
{
    if (m_step == Step::Idle)
        return;
    m_line->cancel();
    finish(false, QStringLiteral("已取消上传。"));
}

void ReminderUpload::onOpened()
{
    m_step = Step::Handshake;
    m_line->ask(openingLine(Transfer::Reminder));
}

void ReminderUpload::onLine(const QString& line)
{
    if (m_step == Step::Handshake) {
        if (line != QLatin1String("3")) {
            finish(false, m_phone + QStringLiteral("握手失败：返回码不正确。"));
            return;
        }
        m_step = Step::Pieces;
        sendPiece();
        return;
    }
    if (m_step != Step::Pieces)
        return;
    // An answer that does not decode is used as it came, so its text can still be reported as the
    // error.
    const QString answer = UrlDecodeText(line).value_or(line);
    // With 3 pieces, m_next is 0 to 2 while a piece awaits its answer and 3 once the quit line was
    // asked.
    const bool closing = m_next >= m_pieces.size();
    if (answer == QLatin1String("bye")) {
        // A "bye" to a piece takes that piece too. After the quit line the last piece was already
        // counted by its "OK", and counting again would give 4 of 3.
        if (!closing)
            ++m_taken;
        finish(true, {});
        return;
    }
    if (answer != QLatin1String("OK")) {
        finish(false, answer);
        return;
    }
    if (closing) {
        finish(false, QStringLiteral("传输失败：手机没有确认结束。"));
        return;
    }
    // Both counters move only after an "OK", so a failure leaves m_taken at the pieces really
    // acknowledged.
    ++m_taken;
    ++m_next;
    sendPiece();
}

void ReminderUpload::sendPiece()
{
    m_line->ask(UrlEncodeText(m_next < m_pieces.size() ? m_pieces.at(m_next) : kQuitLine));
}

void ReminderUpload::onFailed(PhoneLine::Failure, const QString& error)
{
    // The step decides the prefix of the error text. In Idle no upload is waiting for a result, so
    // a late failure is dropped.
    switch (m_step) {
    case Step::Idle:
        return;
    case Step::Connecting:
        finish(false, error);
        return;
    case Step::Handshake:
        finish(false, m_phone + QStringLiteral("握手失败：") + error);
        return;
    case Step::Pieces:
        finish(false, QStringLiteral("传输失败：") + error);
        return;
    }
}

void ReminderUpload::finish(bool ok, const QString& error)
{
    // Idle comes first, so that a failure reported while the line closes is ignored by onFailed
    // and a slot of finished() already sees isRunning() as false.
    m_step = Step::Idle;
    m_line->close();
    // Failed and cancelled runs are logged as well, for example as 2 of 3 pieces; a run that got
    // no piece across is not.
    if (!m_pieces.isEmpty() && m_taken > 0) {
        emit logged(QStringLiteral("上传提醒到%1：已发送%2/%3段。").arg(m_phone).arg(m_taken).arg(m_pieces.size()));
    }
    emit finished(ok, error);
}

namespace ContactSummary {

Summary getContactSummary(const QSqlDatabase& db, const QDateTime& recTime, const QString& recSubject,
    const QString& recContent, int customId, QString* error)
{
    const QChar lf(10);
    Summary summary;
    summary.text = QStringLiteral("上次交流日期：") + ShortDateFormat::dateTimeText(recTime) + lf
        + QStringLiteral("上次交流内容：") + recSubject;
    if (!recContent.isEmpty())
        summary.text += lf + recContent;

    // A customer whose directory row is gone still has its lines; only the directory stays empty.
    QSqlQuery query = Db::query(db,
        QStringLiteral("select c.customName, c.CustomPosition, c.CustomCompany, c.CompanyAddress, c.ContactTel, "
                       "c.mobileNo, c.CustomCity, c.MyField11, c.StrDef1, t.nodeName "
                       "from S_CustomInfo c left join S_ClassType t on c.nodeId = t.ClassId where c.CustomId = ?"),
        {customId}, error);
    // A missing customer and a failed query both end here with the record's lines alone.
    if (!query.next())
        return summary;
    summary.customerFound = true;
    auto value = [&query](const char* column) { return query.value(QLatin1String(column)).toString(); };
    summary.text += lf + QStringLiteral("所属目录：") + value("nodeName");
    summary.text += lf + QStringLiteral("客户姓名：") + value("customName");
    // The order here is the order in the text. Values are fetched by column name, so the select
    // may be reordered, but a column added here must be added there. Null reads as empty and gets
    // no line, while the directory and name lines above appear even when blank.
    const std::pair<const char*, const char16_t*> optional[] = {
        {"CustomPosition", u"职务："},
        {"CustomCity", u"城市："},
        {"CustomCompany", u"单位名称："},
        {"CompanyAddress", u"单位地址："},
        {"StrDef1", u"家庭地址："},
        {"MyField11", u"特别关注："},
        {"mobileNo", u"手机："},
        {"ContactTel", u"电话："},
    };
    for (const auto& [column, label] : optional) {
        const QString text = value(column);
        if (!text.isEmpty())
            summary.text += lf + QString::fromUtf16(label) + text;
    }
    return summary;
}

} // namespace ContactSummary
