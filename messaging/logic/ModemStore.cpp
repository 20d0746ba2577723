/*
 * Reads and writes what a phone or SIM holds: messages, phone book and call lists. The upper part
 * turns modem answers into values: it splits parameters, strips quotes, decodes UCS2 hex and
 * parses times. The lower part sends the AT commands over a ModemLink, feeds the answers to those
 * parsers and stores messages and phone-book entries in the database. The commands depend on one
 * another, because the modem remembers the selected store and character set, so a read or delete
 * acts on whatever was selected last. The two report functions turn the results into text for the
 * user.
 */
#include "messaging/logic/ModemStore.h"

#include "core/logic/PhoneTexts.h"
#include "platform/logic/Database.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace ModemStore {

namespace {

constexpr int kListingMs = 90000; // a whole message store
constexpr int kPhoneBookMs = 60000; // a whole phone book in one read
constexpr int kCallListMs = 18000;
constexpr int kWriteEntryMs = 8000;
constexpr int kStep = 200; // between the commands of a phone-book read

// Parameters separated by commas outside double quotes.
QStringList parameters(const QString& text)
{
    QStringList out;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        // Quotes toggle the state but stay in the field, so callers pass string fields through
        // unquoted(). In `1,"REC READ","123",,"24/05/01,10:20:30+32"` the comma inside the time
        // does not split, which gives five fields, the fourth one empty.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == QLatin1Char(',') && !quoted) {
            out << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // The last field is added even when empty, so an empty text gives one empty field, not none.
    out << current.trimmed();
    return out;
}

QString unquoted(const QString& value)
{
    const QString v = value.trimmed();
    // Both quotes have to be there; a value with a single quote mark is returned with it.
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
        return v.mid(1, v.size() - 2);
    return v;
}

// Four hex digits per UTF-16 unit.
bool isHexUnits(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("\\A(?:[0-9A-Fa-f]{4})+\\z"));
    return hex.match(text).hasMatch();
}

// A string parameter in the character set of the modem: UCS2 hex is read back.
QString fromCharset(const QString& value, bool ucs2)
{
    // The flag is needed because the pattern alone cannot tell: the plain number 12345678 also
    // looks like two hex units.
    if (ucs2 && isHexUnits(value))
        return HexToUcs2(value);
    return value;
}

QString withoutPrefix(const QString& line, const QString& prefix)
{
    // Cuts by length without looking, so the caller must have tested the prefix. That also lets a
    // prefix in another letter case through.
    return line.mid(prefix.size()).trimmed();
}

} // namespace

// "24/05/01,10:20:30+32" gives 1 May 2024, 10:20:30. The zone suffix is accepted and dropped, so
// the time stays as the modem wrote it. Years fall in 2000 to 2099. A month of 13 fits the pattern
// but fails the validity test, and the result is then an invalid QDateTime.
QDateTime parseModemTime(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{2})[/-](\\d{2})[/-](\\d{2})[, ](\\d{2}):(\\d{2}):(\\d{2})(?:[+-]\\d{1,2})?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate day(2000 + m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!day.isValid() || !time.isValid())
        return {};
    return QDateTime(day, time);
}

// Also handed to the session as a callback, so that it can tell a line of message text from a
// final result such as "OK". Without a length field, as in a text header of five fields, it
// answers true.
bool listingDataFollows(const QString& line)
{
    if (!line.startsWith(QLatin1String("+CMGL:"), Qt::CaseInsensitive))
        return false;
    const QStringList fields = parameters(withoutPrefix(line, QStringLiteral("+CMGL:")));
    // PDU mode: index, stat, alpha, length; text mode: index, stat, oa, alpha, scts[, type, length].
    if (fields.size() == 4 || fields.size() == 7)
        return fields.last().toInt() > 0;
    return true;
}

QList<Listed> parseTextListing(const QStringList& lines, bool ucs2, int* bad)
{
    QList<Listed> out;
    int faults = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (!line.startsWith(QLatin1String("+CMGL:"), Qt::CaseInsensitive))
            continue;
        const QStringList fields = parameters(withoutPrefix(line, QStringLiteral("+CMGL:")));
        QString data;
        // A header is not taken as the text of the message before it; that message then simply has
        // an empty text. Taking the data line also moves `i` on, so it is not looked at again.
        if (listingDataFollows(line) && i + 1 < lines.size()
            && !lines.at(i + 1).startsWith(QLatin1String("+CMGL:"), Qt::CaseInsensitive))
            data = lines.at(++i);
        bool indexOk = false;
        const int index = fields.value(0).toInt(&indexOk);
        Listed message;
        message.indexes << index;
        message.number = fromCharset(unquoted(fields.value(2)), ucs2);
        message.time = parseModemTime(fromCharset(unquoted(fields.value(4)), ucs2));
        message.text = fromCharset(data, ucs2);
        // The time is the fifth field, hence the minimum of five. value() gives an empty string
        // for a missing field, so the conversions above can run before this test.
        if (!indexOk || fields.size() < 5 || !IsValidPhoneNumber(message.number) || !message.time.isValid()) {
            ++faults;
            continue;
        }
        out << message;
    }
    if (bad)
        *bad = faults;
    return out;
}

// Works in three passes: decode the single parts, sort them by time, then join them into whole
// messages. A joined message carries the store index of each part, which downLoadSms needs in
// order to delete it completely.
QList<Listed> parsePduListing(const QStringList& lines, int* bad)
{
    QList<Listed> out;
    int faults = 0;
    QList<TSM_PARAM> read;
    SmsReassembler parts;
    const auto take = [&out](const TSM_PARAM& whole, bool givenUp) {
        Listed message;
        message.indexes = whole.partIndexes;
        message.number = whole.TPA;
        message.time = parseModemTime(whole.TP_SCTS);
        message.text = whole.TP_UD;
        message.givenUp = givenUp;
        out << message;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (!line.startsWith(QLatin1String("+CMGL:"), Qt::CaseInsensitive))
            continue;
        int length = 0;
        bool indexOk = false;
        const int index = withoutPrefix(line, QStringLiteral("+CMGL:")).section(QLatin1Char(','), 0, 0).toInt(&indexOk);
        // `i` is not moved here; the data line that follows is passed over as it is no header.
        if (!ParseCmglHeader(line, length) || !indexOk || i + 1 >= lines.size()) {
            ++faults;
            continue;
        }
        TSM_PARAM param;
        // A part without a readable time is refused here, so the sort below compares valid times
        // only.
        if (!ParseDeliverPdu(param, lines.at(++i), length) || !parseModemTime(param.TP_SCTS).isValid()) {
            ++faults;
            continue;
        }
        param.index = index;
        read << param;
    }
    // In the order they were sent, not the store's: a part stored in a later slot still finds its message.
    std::stable_sort(read.begin(), read.end(),
        [](const TSM_PARAM& a, const TSM_PARAM& b) { return parseModemTime(a.TP_SCTS) < parseModemTime(b.TP_SCTS); });
    for (const TSM_PARAM& param : std::as_const(read)) {
        if (const std::optional<TSM_PARAM> whole = parts.add(param))
            take(*whole, false);
        // Asked after each add, so that messages given up at this point come out flagged and ahead
        // of later ones.
        for (const TSM_PARAM& old : parts.takeGivenUp())
            take(old, true);
    }
    // Parts whose other parts are not in the store come as far as they go.
    for (const TSM_PARAM& rest : parts.takeIncomplete())
        take(rest, false);
    if (bad)
        *bad = faults;
    return out;
}

// Goes through the stores one by one: select, list, parse, write to the database, and then delete
// if asked. An error in one store does not stop the next, and `error` holds the last one. Without
// a known message mode it returns before touching a store, with modeKnown still false.
SmsDownload downLoadSms(ModemLink& link, const QSqlDatabase& db, bool deleteFromSim,
    const PhoneNumbers::AreaCodeSet& areas, const QString& listingFile, const Log& log)
{
    SmsDownload result;
    const AtReply mode = link.at(QByteArrayLiteral("AT+CMGF?\r"));
    static const QRegularExpression modeRe(QStringLiteral("\\+CMGF:\\s?(\\d)"));
    const QRegularExpressionMatch m = modeRe.match(mode.text());
    const QString digit = mode.ok() && m.hasMatch() ? m.captured(1) : QString();
    if (digit != QLatin1String("0") && digit != QLatin1String("1"))
        return result;
    result.modeKnown = true;
    const bool textMode = digit == QLatin1String("1");

    QString listings;
    // MT can cover the messages of the other two, so the same message may turn up again; those
    // that the database reports as duplicates are counted as repeats, not as added.
    for (const char* store : {"MT", "ME", "SM"}) {
        if (link.abandoned())
            break;
        // A store that the modem does not accept is skipped and not counted in storesRead.
        if (!link.isOK(QByteArray("AT+CPMS=\"") + store + "\"\r"))
            continue;
        ++result.storesRead;
        bool ucs2 = false;
        AtRequest request;
        request.timeoutMs = kListingMs;
        if (textMode) {
            // In UCS2 every text is hex: no text reads as a final result. The header then tells the length too.
            ucs2 = link.isOK(QByteArrayLiteral("AT+CSCS=\"UCS2\"\r"));
            link.isOK(QByteArrayLiteral("AT+CSDH=1\r"));
            request.command = QByteArrayLiteral("AT+CMGL=\"ALL\"\r");
            request.dataFollows = &listingDataFollows;
        } else {
            // The PDU-mode way to ask for messages of any status, as "ALL" is in text mode.
            request.command = QByteArrayLiteral("AT+CMGL=4\r");
        }
        // Called on the session directly because at() has no parameter for dataFollows. No abandon
        // flag goes along, so abandoning does not cut a running listing short; it is looked at
        // again before the next store.
        const AtReply listing = link.session()->call(request, nullptr);
        listings += listing.text();
        // A listing cut short by a time-out still gives what came.
        if (!listing.ok() && listing.lineStartingWith(QStringLiteral("+CMGL:")).isEmpty())
            continue;
        int bad = 0;
        const QList<Listed> listed
            = textMode ? parseTextListing(listing.lines, ucs2, &bad) : parsePduListing(listing.lines, &bad);
        result.bad += bad;
        result.messages += int(listed.size());
        QList<PhoneImports::Message> messages;
        // Keeps the order of `listed`, since written.stored is looked up below by the same
        // position.
        for (const Listed& l : listed)
            messages.append({l.number, l.time, l.text});
        const PhoneImports::MessagesWritten written = PhoneImports::writeMessages(db, messages, areas, true);
        if (!written.ok) {
            result.error = written.error;
            if (log)
                log(QStringLiteral("下载短信没有添加到数据库：") + written.error);
            // Skips the deletion too, so messages that did not reach the database stay in the
            // phone.
            continue;
        }
        result.added += written.added;
        result.repeats += written.duplicates;
        result.failed += written.failed;
        for (qsizetype i = 0; i < listed.size(); ++i) {
            if (listed.at(i).givenUp && log)
                log(QStringLiteral("长短信的分段%1天内没有收齐，按收到的部分保存：").arg(SmsReassembler::kMaxWaitDays)
                    + listed.at(i).number);
            // A message is deleted only if the database reports it as stored. value() answers
            // false for a position that is missing, which also keeps the message.
            if (!written.stored.value(i)) {
                if (log)
                    log(QStringLiteral("下载短信没有添加到数据库：") + listed.at(i).number);
                continue;
            }
            if (!deleteFromSim)
                continue;
            // Has to run before the next AT+CPMS, because the indexes belong to the store selected
            // now. `deleted` counts slots, not messages: a text in three parts adds up to 3.
            for (const int index : listed.at(i).indexes) {
                if (link.isOK("AT+CMGD=" + QByteArray::number(index) + "\r"))
                    ++result.deleted;
            }
        }
    }
    if (!listingFile.isEmpty()) {
        // QSaveFile replaces the old listing on commit, so a failed write leaves the previous file
        // as it was. The result of the download does not depend on this file.
        QSaveFile file(listingFile);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(listings.toUtf8());
            file.commit();
        }
    }
    return result;
}

QString downloadReport(const SmsDownload& download, bool deleteFromSim)
{
    const int n = download.added;
    // With repeats but nothing new the report goes on to the last form, for example 0 added and 5
    // repeated.
    if (n == 0 && download.repeats == 0)
        return QStringLiteral("没有短消息。");
    const QString end
        = deleteFromSim ? QStringLiteral("条，已从SIM卡中删除。") : QStringLiteral(" 条，未从SIM卡中删除。");
    if (download.repeats == 0)
        return QStringLiteral("已下载短消息：%1").arg(n) + end;
    return QStringLiteral("已下载短消息：%1 条，重复：%2").arg(n).arg(download.repeats) + end;
}

// `store` comes with its quotes, as in "\"SM\"", because it goes into the command as it stands.
// The entries are collected in memory first, and the table is replaced only after the modem has
// answered.
PhoneBookRead downLoadPbNew(ModemLink& link, const QSqlDatabase& db, const QString& store)
{
    PhoneBookRead result;
    if (!link.isOK("AT+CPBS=" + store.toLatin1() + "\r")) {
        result.error = QStringLiteral("手机不支持该号码薄。");
        return result;
    }
    link.sleep(kStep);
    // From `+CPBS: "SM",12,250` it captures 12, the entries in use; the capacity must be there but
    // is not captured.
    static const QRegularExpression usedRe(QStringLiteral("\\+CPBS:\\s?\"?\\w+\"?,\\s?(\\d+),\\s?\\d+"));
    const QRegularExpressionMatch used
        = usedRe.match(link.atResult(QByteArrayLiteral("AT+CPBS?\r"), Timeouts::kAnswer));
    link.sleep(kStep);
    // From `+CPBR: (1-250),40,16` it captures 1 and 250, the range that is read below.
    static const QRegularExpression rangeRe(QStringLiteral("\\+CPBR:\\s?\\((\\d+)-(\\d+)\\)"));
    const QRegularExpressionMatch range
        = rangeRe.match(link.atResult(QByteArrayLiteral("AT+CPBR=?\r"), Timeouts::kAnswer));
    if (!used.hasMatch() || !range.hasMatch()) {
        result.error = QStringLiteral("没有读到号码薄的大小。");
        return result;
    }
    result.used = used.captured(1).toInt();
    result.first = range.captured(1).toInt();
    result.last = range.captured(2).toInt();
    const bool ucs2 = link.isOK(QByteArrayLiteral("AT+CSCS=\"UCS2\"\r"));
    // One read of the whole range: gaps between the entries cost nothing.
    const AtReply entries = link.at(
        "AT+CPBR=" + QByteArray::number(result.first) + "," + QByteArray::number(result.last) + "\r", kPhoneBookMs);
    // These two outcomes end the read before the table is touched. Any other outcome goes on with
    // the lines that came.
    if (entries.outcome == AtOutcome::PortClosed || entries.outcome == AtOutcome::Timeout) {
        result.error = entries.failureText();
        return result;
    }
    for (const QString& line : entries.lines) {
        if (!line.startsWith(QLatin1String("+CPBR:"), Qt::CaseInsensitive))
            continue;
        // The fields are position, number, number type and name, so the name is the fourth:
        // `5,"123",129,"Li"` gives position 5 and the name Li. Entries with fewer fields or no
        // numeric position are left out.
        const QStringList fields = parameters(withoutPrefix(line, QStringLiteral("+CPBR:")));
        bool ok = false;
        PhoneBookEntry entry;
        entry.position = fields.value(0).toInt(&ok);
        entry.number = fromCharset(unquoted(fields.value(1)), ucs2);
        entry.name = fromCharset(unquoted(fields.value(3)), ucs2);
        if (ok && fields.size() >= 4)
            result.entries << entry;
    }

    const QString label = store == QLatin1String("\"SM\"") ? QStringLiteral("SIM卡") : QStringLiteral("手机");
    // Opened after the modem has been read, so the database is not held during a read that may
    // take up to a minute.
    Db::Transaction tx(db);
    QString error;
    // Clears the whole table whatever SaveEquip says, so it holds the entries of one store at a
    // time.
    if (!tx.isActive() || !Db::exec(db, QStringLiteral("delete from S_MobilePB"), {}, &error)) {
        result.error = tx.isActive() ? error : tx.error();
        return result;
    }
    for (const PhoneBookEntry& e : std::as_const(result.entries)) {
        if (!Db::exec(db,
                QStringLiteral("insert into S_MobilePB (mobileNo, MobileType, CustomName, Position, SaveEquip) "
                               "values (?, ?, ?, ?, ?)"),
                {e.number, GetMobileCarrier(e.number), e.name, QString::number(e.position), label}, &error)) {
            result.error = error;
            return result;
        }
    }
    if (!tx.commit()) {
        result.error = tx.error();
        return result;
    }
    result.ok = true;
    return result;
}

// Checks its input before the entry is sent, so a refused name or number leaves the phone book
// unchanged. With `erase` the name and number are ignored, and the command carries the position
// alone, as in AT+CPBW=5, which empties that slot.
bool writeNum(ModemLink& link, int position, const QString& name, const QString& number, bool erase, QString* error)
{
    const auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (position <= 0)
        return fail(QStringLiteral("位置无效。"));
    QByteArray command = "AT+CPBW=" + QByteArray::number(position);
    if (!erase) {
        if (!IsValidPhoneNumber(number))
            return fail(QStringLiteral("号码无效：") + number);
        // UCS2 is tried first because it can carry any name; the check below applies only when the
        // modem refuses it.
        const bool ucs2 = link.isOK(QByteArrayLiteral("AT+CSCS=\"UCS2\"\r"));
        if (!ucs2) {
            // In the modem's own alphabet a quote or a line end would end the command.
            for (const QChar c : name) {
                // Leaves printable ASCII without the quote, so a Chinese name is refused rather
                // than sent garbled.
                if (c == QLatin1Char('"') || c.unicode() < 32 || c.unicode() > 126)
                    return fail(QStringLiteral("该号码薄不能保存这个名字：") + name);
            }
        }
        // 145 marks a number in international form, 129 any other. The type is taken from the
        // number before it is turned into hex, where the "+" would no longer be seen. A plain
        // command reads AT+CPBW=5,"123",129,"Li".
        const QString type = number.startsWith(QLatin1Char('+')) ? QStringLiteral("145") : QStringLiteral("129");
        command += ",\"" + (ucs2 ? Ucs2ToHex(number) : number).toLatin1() + "\"," + type.toLatin1() + ",\""
            + (ucs2 ? Ucs2ToHex(name).toLatin1() : name.toLatin1()) + "\"";
    }
    const AtReply reply = link.at(command + "\r", kWriteEntryMs);
    if (!reply.ok())
        return fail(reply.failureText());
    return true;
}

// Reads received, missed and dialled calls and adds one CallList for each kind, whatever happens
// to it. A failure in one list is kept in its status and code, and the next is still read.
// `answered` stays false, with no lists, when the modem does not say which storages it has.
CallLists readCallLists(ModemLink& link)
{
    CallLists result;
    const QString storages = link.atResult(QByteArrayLiteral("AT+CPBS=?\r"), Timeouts::kAnswer);
    if (storages.isEmpty())
        return result;
    result.answered = true;
    // Numbers come in the character set the modem is in (the outbox leaves it in UCS2 when the modem takes it).
    const QString charset = link.atResult(QByteArrayLiteral("AT+CSCS?\r"), Timeouts::kAnswer);
    // A modem set to UCS2 may write even the name of the set in hex, so "0055004300530032" counts
    // as well as "UCS2".
    const bool ucs2 = charset.contains(QLatin1String("UCS2")) || charset.contains(Ucs2ToHex(QStringLiteral("UCS2")));
    static const QRegularExpression rangeRe(QStringLiteral("\\((\\d+)-(\\d+)\\)"));
    const std::pair<const char*, PhoneImports::CallKind> kinds[] = {
        {"RC", PhoneImports::CallKind::Received},
        {"MC", PhoneImports::CallKind::Missed},
        {"LD", PhoneImports::CallKind::Dialled},
    };
    for (const auto& [storage, kind] : kinds) {
        CallList list;
        list.storage = QString::fromLatin1(storage);
        const QString quoted = QLatin1Char('"') + list.storage + QLatin1Char('"');
        QString name;
        // The name is sent back in the form the modem listed, with or without quotes. The quoted
        // form is tested first, as the bare name is found inside it too.
        if (storages.contains(quoted))
            name = quoted;
        else if (storages.contains(list.storage))
            name = list.storage;
        // The list keeps its initial status here; callListReport has a text for a storage that the
        // phone does not support.
        if (name.isEmpty()) {
            result.lists << list;
            continue;
        }
        // Set ahead of the commands, so that each early exit below needs to add only its code. It
        // becomes Read once the entries have been gone through.
        list.status = CallList::Status::Failed;
        if (link.atResult("AT+CPBS=" + name.toLatin1() + "\r", Timeouts::kAnswer).isEmpty()) {
            list.code = QStringLiteral("Code=006");
            result.lists << list;
            continue;
        }
        const QString rangeText = link.atResult(QByteArrayLiteral("AT+CPBR=?\r"), Timeouts::kAnswer);
        if (rangeText.isEmpty()) {
            list.code = QStringLiteral("Code=003");
            result.lists << list;
            continue;
        }
        const QRegularExpressionMatch range = rangeRe.match(rangeText);
        if (!range.hasMatch()) {
            list.code = QStringLiteral("Code=004");
            result.lists << list;
            continue;
        }
        const QString entries = link.atResult(
            "AT+CPBR=" + range.captured(1).toLatin1() + "," + range.captured(2).toLatin1() + "\r", kCallListMs);
        if (entries.isEmpty()) {
            list.code = QStringLiteral("Code=005");
            result.lists << list;
            continue;
        }
        for (const QString& line : entries.split(QStringLiteral("\r\n"))) {
            // Looks for the prefix anywhere in the line; the 6 below is its length.
            const qsizetype at = line.indexOf(QLatin1String("+CPBR:"), 0, Qt::CaseInsensitive);
            if (at < 0)
                continue;
            const QStringList fields = parameters(line.mid(at + 6));
            // Position, number, type, name and time. An entry without a time has fewer fields and
            // is left out, since a call needs one.
            if (fields.size() != 5)
                continue;
            const QString number = fromCharset(unquoted(fields.at(1)), ucs2);
            const QString when = unquoted(fields.at(4));
            // The first 17 characters are the date and time, so "24/05/01,10:20:30+32" loses its
            // zone here. A shorter value gives an invalid time, and the entry is dropped.
            const QDateTime time = when.size() >= 17 ? parseModemTime(when.left(17)) : QDateTime();
            if (!time.isValid() || !IsValidPhoneNumber(number))
                continue;
            list.calls.append({number, time, kind, QString()});
        }
        // Also set when no entry passed the tests, so a list that was read can hold 0 calls.
        list.status = CallList::Status::Read;
        result.lists << list;
    }
    return result;
}

// Gives one paragraph per list, in the order of the lists, with a blank line between them. Without
// lists the text is empty, so `answered` has to be looked at separately.
QString callListReport(const CallLists& lists)
{
    struct Texts
    {
        const char16_t* unsupported;
        const char16_t* read;
        const char16_t* failed;
    };
    // The keys have to match the storage names that readCallLists uses. The unsupported texts
    // contain their code already, while the failed ones get the code of the list appended.
    const QHash<QString, Texts> texts = {
        {QStringLiteral("RC"),
            {u"读取该手机来电记录出错！Code=002", u"读取该手机来电记录数：", u"读取该手机来电记录出错！"}},
        {QStringLiteral("MC"),
            {u"不能读取该手机未接来电记录。Code=002", u"读取该手机未接来电记录数：", u"读取该手机未接来电记录出错！"}},
        {QStringLiteral("LD"),
            {u"不能读取该手机已拨电话记录。Code=002", u"读取该手机已拨电话记录数：", u"读取该手机已拨电话出错！"}},
    };
    QStringList paragraphs;
    for (const CallList& list : lists.lists) {
        const Texts t = texts.value(list.storage);
        switch (list.status) {
        case CallList::Status::Unsupported:
            paragraphs << QString::fromUtf16(t.unsupported);
            break;
        case CallList::Status::Read:
            paragraphs << QString::fromUtf16(t.read) + QString::number(list.calls.size());
            break;
        case CallList::Status::Failed:
            paragraphs << QString::fromUtf16(t.failed) + list.code;
            break;
        }
    }
    return paragraphs.join(QStringLiteral("\r\n\r\n"));
}

} // namespace ModemStore
