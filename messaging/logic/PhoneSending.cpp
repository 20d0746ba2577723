/*
 * Control messages and the phones of a sending run are handled here. Connecting goes through a
 * queue, one phone after another; each phone that answers the opening line becomes a slot with a
 * connection number. A sender then takes a number from nextPhone(), passes it to send() and waits
 * for sent() before using that phone again, because the answer handlers are attached for one
 * question and removed when it is settled. Phones whose connection breaks leave the slots, and
 * quitAll() or abortAll() empties them.
 */
#include "messaging/logic/PhoneSending.h"

#include "messaging/logic/PhoneProtocol.h"
#include "platform/logic/IniFile.h"

#include <QTimer>

#include <memory>

using namespace PhoneProtocol;

namespace {
const QString kSection = QStringLiteral("SMSADVSETUP");
} // namespace

// Missing keys fall back to unticked and 10; the entry keys count from 1 while the arrays count
// from 0, so NO1 fills numbers[0].
SmsAdvSettings SmsAdvSettings::load(const QString& path)
{
    const IniFile ini(path);
    SmsAdvSettings settings;
    settings.useSms = ini.readBool(kSection, QStringLiteral("USESMS"), false);
    settings.num = ini.readInteger(kSection, QStringLiteral("NUM"), 10);
    // The window saves at least 2; a hand-made 0 or less would divide by nothing.
    if (settings.num < 1)
        settings.num = 10;
    for (int i = 0; i < kEntries; ++i) {
        settings.numbers[i] = ini.readString(kSection, QStringLiteral("NO%1").arg(i + 1));
        settings.texts[i] = ini.readString(kSection, QStringLiteral("SMS%1").arg(i + 1));
    }
    return settings;
}

bool SmsAdvSettings::save(const QString& path) const
{
    IniFile ini(path);
    bool ok = ini.writeBool(kSection, QStringLiteral("USESMS"), useSms);
    // The write stands before "&& ok", so a failed key does not keep the later ones from being
    // written; the result is false if one of them failed.
    ok = ini.writeInteger(kSection, QStringLiteral("NUM"), num) && ok;
    for (int i = 0; i < kEntries; ++i) {
        ok = ini.writeString(kSection, QStringLiteral("NO%1").arg(i + 1), numbers[i]) && ok;
        ok = ini.writeString(kSection, QStringLiteral("SMS%1").arg(i + 1), texts[i]) && ok;
    }
    return ok;
}

bool SmsAdvSettings::controlMessagesOn() const
{
    if (!useSms)
        return false;
    for (int i = 0; i < kEntries; ++i) {
        if (!numbers[i].isEmpty() && !texts[i].isEmpty())
            return true;
    }
    return false;
}

ControlMessages::ControlMessages(const SmsAdvSettings& settings)
    : m_settings(settings)
    , m_on(settings.controlMessagesOn())
{ }

// With num 10 an entry is due before messages 11, 21, 31 and so on; message 1 is excluded although
// (1 - 1) % 10 is also 0.
std::optional<ControlMessages::Entry> ControlMessages::before(int k)
{
    if (!m_on || k <= 1 || (k - 1) % m_settings.num != 0)
        return std::nullopt;
    // One full round at most. With only entries 0 and 3 complete, message 11 gets entry 0, message
    // 21 entry 3, and message 31 tries 4 to 8 before returning to 0.
    for (int tried = 0; tried < SmsAdvSettings::kEntries; ++tried) {
        const int i = m_next;
        m_next = (m_next + 1) % SmsAdvSettings::kEntries;
        if (!m_settings.numbers[i].isEmpty() && !m_settings.texts[i].isEmpty())
            return Entry {m_settings.numbers[i], m_settings.texts[i]};
    }
    return std::nullopt;
}

PhoneSenders::PhoneSenders(QObject* parent)
    : QObject(parent)
{ }

PhoneSenders::~PhoneSenders() = default;

void PhoneSenders::setTimeouts(int connectMs, int readMs, int quitMs)
{
    m_connectMs = connectMs;
    m_readMs = readMs;
    m_quitMs = quitMs;
}

QStringList PhoneSenders::names() const
{
    QStringList out;
    for (const Slot& slot : m_slots)
        out << slot.name;
    return out;
}

QList<PhoneSenders::Phone> PhoneSenders::phones() const
{
    QList<Phone> out;
    for (const Slot& slot : m_slots)
        out.append({slot.name, slot.ip});
    return out;
}

QString PhoneSenders::nameOf(int phone) const
{
    for (const Slot& slot : m_slots) {
        if (slot.n == phone)
            return slot.name;
    }
    return {};
}

void PhoneSenders::connectPhones(const QList<Phone>& phones)
{
    m_toConnect = phones;
    connectNext();
}

void PhoneSenders::connectNext()
{
    while (!m_toConnect.isEmpty()) {
        const Phone phone = m_toConnect.takeFirst();
        // Only connected phones take a number: if the first phone fails, the second becomes number
        // 1.
        const int n = int(m_slots.size()) + 1;
        if (n > kMaxPhones) {
            emit logged(phone.name + QStringLiteral(" Socket number Error."));
            continue;
        }
        auto* line = new PhoneLine(this);
        line->setTimeouts(m_connectMs, m_readMs);
        // The phone counts as connected only once it has answered this line; what the answer says
        // is logged, not checked.
        connect(line, &PhoneLine::opened, this, [line] { line->ask(openingLine(Transfer::Sending)); });
        connect(line, &PhoneLine::lineRead, this, [this, line, phone, n](const QString& answer) {
            // The line lives on in its slot, where send() attaches its own handlers; left
            // connected, this one would add the slot again at the next answer.
            disconnect(line, nullptr, this, nullptr);
            emit logged(answer);
            m_slots.append({n, phone.name, phone.ip, line});
            connectNext();
        });
        connect(line, &PhoneLine::failed, this, [this, line, phone](PhoneLine::Failure failure, const QString& error) {
            disconnect(line, nullptr, this, nullptr);
            const bool connecting = failure == PhoneLine::Failure::Connect
                || failure == PhoneLine::Failure::ConnectTimeout || failure == PhoneLine::Failure::Unreachable;
            emit logged(phone.name + (connecting ? QStringLiteral(" ") : QStringLiteral("握手失败：")) + error);
            // Deletion is deferred because the line is still emitting the signal handled here.
            line->deleteLater();
            connectNext();
        });
        line->open(phone.ip);
        // The handlers above call connectNext() again, so the next phone waits until this one has
        // connected or failed.
        return;
    }
    emit connectFinished(int(m_slots.size()));
}

std::optional<int> PhoneSenders::nextPhone()
{
    while (!m_slots.isEmpty()) {
        // m_turn may stand one past the end, after the last phone had its turn or after a drop;
        // the round then starts over.
        if (m_turn >= m_slots.size())
            m_turn = 0;
        const Slot& slot = m_slots.at(m_turn);
        if (!slot.line->isOpen()) {
            // The drop moves the following phone into this position, so the loop looks at m_turn
            // again without advancing.
            dropPhone(m_turn, QStringLiteral("连接已被手机关闭。"));
            continue;
        }
        return m_slots.at(m_turn++).n;
    }
    return std::nullopt;
}

void PhoneSenders::dropPhone(int index, const QString& why)
{
    const Slot slot = m_slots.takeAt(index);
    // Keeps the turn on the same phone when an earlier one leaves: with m_turn 2, dropping index 0
    // moves that phone to index 1.
    if (index < m_turn)
        --m_turn;
    emit logged(QStringLiteral("与手机") + slot.name + QStringLiteral("通讯出现了问题，已禁止该手机发送。") + why);
    slot.line->cancel();
    slot.line->deleteLater();
    emit phoneDropped(slot.name, slot.ip);
}

void PhoneSenders::send(int phone, const QString& number, const QString& text)
{
    // The phone is found by its connection number, since positions shift when another phone is
    // dropped.
    int index = -1;
    for (int i = 0; i < m_slots.size(); ++i) {
        if (m_slots.at(i).n == phone)
            index = i;
    }
    if (index < 0) {
        Outcome outcome;
        outcome.code = QStringLiteral("001");
        outcome.error = QStringLiteral("手机断开了连接.");
        outcome.notSent = true;
        // Deferred so that sent() arrives after send() has returned.
        QTimer::singleShot(0, this, [this, outcome] { emit sent(outcome); });
        return;
    }
    const Slot slot = m_slots.at(index);
    PhoneLine* line = slot.line;
    // Taken before the line is asked: in the failure handler it separates a message that had no
    // connection to go out on from one that broke off on the way.
    const bool wasOpen = line->isOpen();
    connect(line, &PhoneLine::lineRead, this, [this, line, name = slot.name](const QString& answer) {
        disconnect(line, nullptr, this, nullptr);
        Outcome outcome;
        outcome.phone = name;
        outcome.ok = answer == QLatin1String("OK");
        if (!outcome.ok) {
            outcome.code = QStringLiteral("000");
            outcome.error = answer;
        }
        emit sent(outcome);
    });
    connect(line, &PhoneLine::failed, this,
        [this, line, name = slot.name, n = slot.n, wasOpen](PhoneLine::Failure, const QString& error) {
            disconnect(line, nullptr, this, nullptr);
            Outcome outcome;
            outcome.phone = name;
            outcome.code = QStringLiteral("404");
            outcome.error = QStringLiteral("传输失败:") + line->partialLine() + error;
            outcome.notSent = !wasOpen;
            // The position is looked up afresh, as other phones may have left since the message
            // went out. The phone is dropped before sent() is emitted, so the receiver already
            // sees the remaining phones.
            for (int i = 0; i < m_slots.size(); ++i) {
                if (m_slots.at(i).n == n) {
                    dropPhone(i, outcome.error);
                    break;
                }
            }
            emit sent(outcome);
        });
    line->ask(smsLine(number, text));
}

void PhoneSenders::quitAll()
{
    m_toConnect.clear();
    const QList<Slot> closing = m_slots;
    m_slots.clear();
    m_turn = 0;
    m_closing = int(closing.size());
    if (m_closing == 0) {
        QTimer::singleShot(0, this, [this] { emit allClosed(); });
        return;
    }
    for (const Slot& slot : closing) {
        PhoneLine* line = slot.line;
        // Also removes the handlers of a message still under way; no sent() follows for it.
        disconnect(line, nullptr, this, nullptr);
        // Shared by the copies of this lambda held in the separate connections; a plain captured
        // bool would be copied with each, and a line could then be counted down twice.
        auto done = [this, line, once = std::make_shared<bool>(false)] {
            if (*once)
                return;
            *once = true;
            disconnect(line, nullptr, this, nullptr);
            line->close();
            line->deleteLater();
            if (--m_closing == 0)
                emit allClosed();
        };
        // A closed line has nobody to say goodbye to, but is still counted, in a later turn of the
        // event loop.
        if (!line->isOpen()) {
            QTimer::singleShot(0, this, done);
            continue;
        }
        connect(line, &PhoneLine::lineRead, this, done);
        connect(line, &PhoneLine::failed, this, [this, done](PhoneLine::Failure, const QString& error) {
            emit logged(QStringLiteral("707:") + error);
            done();
        });
        // Every connection is closed, whatever another one answers.
        line->setTimeouts(m_connectMs, m_quitMs);
        line->ask(kQuitLine);
    }
}

// No goodbye is sent, and neither phoneDropped() nor allClosed() is emitted from here.
void PhoneSenders::abortAll()
{
    m_toConnect.clear();
    for (const Slot& slot : std::as_const(m_slots)) {
        disconnect(slot.line, nullptr, this, nullptr);
        slot.line->cancel();
        slot.line->deleteLater();
    }
    m_slots.clear();
    m_turn = 0;
}
