#pragma once

#include "core/logic/PhoneNumbers.h"
#include "messaging/logic/ModemLink.h"
#include "messaging/logic/PhoneImports.h"
#include "messaging/logic/SmsPdu.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

/**
 * The message store and the phone books of the modem or phone on the phone port, over AT commands (3GPP TS 27.005
 * and 27.007): received messages into Receive_Sms (deleted from the SIM only once they are stored), the phone book
 * into S_MobilePB, one phone-book entry written or erased, and the phone's call lists. Every routine blocks a worker
 * thread (ModemLink), never the window thread.
 */
namespace ModemStore {

/** One message of a listing, with the store indexes it came from (several for a message in parts). */
struct Listed
{
    QList<int> indexes;
    QString number;
    QDateTime time;
    QString text;
    bool givenUp = false; // parts of a long message that stopped waiting for the rest (several days apart)
};

/// A modem's time stamp "yy/MM/dd,hh:mm:ss[±zz]" or "YY-MM-DD HH:MM:SS" as a moment of this century.
QDateTime parseModemTime(const QString& text);

/// A text-mode listing (AT+CMGL="ALL"), read header by header: each "+CMGL:" line and the data line after it.
/// `ucs2`: numbers and texts are UCS2 hex. Entries that cannot be read are counted in `bad`.
QList<Listed> parseTextListing(const QStringList& lines, bool ucs2, int* bad = nullptr);
/// A PDU-mode listing (AT+CMGL=4): header and PDU pairs; the parts of a long message are joined.
QList<Listed> parsePduListing(const QStringList& lines, int* bad = nullptr);
/// True for a "+CMGL:" header that a data line follows (in text mode a length of 0 has none).
bool listingDataFollows(const QString& line);

struct SmsDownload
{
    bool modeKnown = false; // the modem answered AT+CMGF? with 0 or 1
    int storesRead = 0;
    int messages = 0; // messages listed
    int added = 0;
    int repeats = 0;
    int failed = 0;
    int deleted = 0;
    int bad = 0;
    QString error;
};
using Log = std::function<void(const QString& line)>;

/**
 * downLoadSms: the mode from AT+CMGF?, then the stores "MT", "ME" and "SM" that AT+CPMS takes, each listed and
 * written (PhoneImports::writeMessages); with `deleteFromSim`, a message leaves the store only after it is stored.
 * The raw listings go to `listingFile`.
 */
SmsDownload downLoadSms(ModemLink& link, const QSqlDatabase& db, bool deleteFromSim,
    const PhoneNumbers::AreaCodeSet& areas, const QString& listingFile, const Log& log = {});
/// The log line of recieveSms for a download.
QString downloadReport(const SmsDownload& download, bool deleteFromSim);

struct PhoneBookEntry
{
    int position = 0;
    QString number;
    QString name;
};
struct PhoneBookRead
{
    bool ok = false;
    int used = 0;
    int first = 0;
    int last = 0;
    QList<PhoneBookEntry> entries;
    QString error;
};
/// downLoadPbNew: the store (with its quotes, '"SM"'), its used count and index range, then every entry in one
/// AT+CPBR=first,last; the entries replace S_MobilePB ("SIM卡" for the SIM, else "手机").
PhoneBookRead downLoadPbNew(ModemLink& link, const QSqlDatabase& db, const QString& store);

/// writeNum: AT+CPBW=position,"number",145|129,"name" with number and name in UCS2 hex when the modem takes that
/// character set; `erase` erases the entry instead. True when the modem answered OK.
bool writeNum(ModemLink& link, int position, const QString& name, const QString& number, bool erase = false,
    QString* error = nullptr);

/** One call list of a phone on the serial port. */
struct CallList
{
    enum class Status { Unsupported, Read, Failed };
    QString storage; // "RC", "MC", "LD"
    Status status = Status::Unsupported;
    QString code; // "Code=003" …
    QList<PhoneImports::Call> calls;
};
struct CallLists
{
    bool answered = false; // AT+CPBS=? answered
    QList<CallList> lists;
};
/// The received (RC), missed (MC) and dialled (LD) calls of the phone's call lists.
CallLists readCallLists(ModemLink& link);
/// The report of a serial call-list download, one paragraph per list.
QString callListReport(const CallLists& lists);

} // namespace ModemStore
