/*
 * Works out purchase numbers from a day and a four-digit serial. provisional only reads and
 * proposes the highest serial plus one, while claim settles the number and records it in
 * S_BUYNUMBERLOG within the caller's transaction. Both rest on highestSerial, which looks at the
 * purchases on file and at the log, so deleting a purchase does not free its serial.
 */
#include "shop/logic/BuyNumbers.h"

#include "platform/logic/Database.h"

#include <algorithm>

namespace BuyNumbers {

QString highestOnFileStatement()
{
    // Text order equals number order here because the serials are zero-padded. The glob drops
    // 12-character entries such as "2024010500A1" that also fall inside the range.
    return QStringLiteral("select BuyNo from S_BuyMaster where BuyNo between ? and ? and length(BuyNo) = 12 "
                          "and substr(BuyNo, 9, 4) glob '[0-9][0-9][0-9][0-9]' order by BuyNo desc limit 1");
}

namespace {

QString dayText(const QDate& day)
{
    return day.toString(QStringLiteral("yyyyMMdd"));
}

QString numberOf(const QDate& day, int serial)
{
    return dayText(day) + QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0'));
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The highest serial of the day, of the numbers on file (a range of the number index) and of the log; -1 on error.
int highestSerial(const QSqlDatabase& db, const QDate& day, QString* error)
{
    const QString prefix = dayText(day);
    QString failure;
    const QVariant onFile = Db::scalar(
        db, highestOnFileStatement(), {prefix + QStringLiteral("0000"), prefix + QStringLiteral("9999")}, &failure);
    if (!failure.isEmpty()) {
        fail(error, failure);
        return -1;
    }
    const QVariant logged
        = Db::scalar(db, QStringLiteral("select LASTSERIAL from S_BUYNUMBERLOG where BUYDAY = ?"), {prefix}, &failure);
    if (!failure.isEmpty()) {
        fail(error, failure);
        return -1;
    }
    // The higher of the two counts: 12 on file and 15 in the log give 15. With neither the result
    // is 0, so the day starts at 0001.
    return std::max(onFile.isValid() ? serialOf(onFile.toString(), day) : 0, logged.isValid() ? logged.toInt() : 0);
}

} // namespace

QString exhaustedMessage()
{
    return QStringLiteral("今天的入库单号已经用完（每天最多%1笔），无法保存。").arg(kMaxSerial);
}

QDate dayOf(const QString& buyNo)
{
    if (buyNo.size() != 12)
        return {};
    for (const QChar c : buyNo) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    }
    // An impossible day such as 20240231 also ends as an invalid date.
    return QDate::fromString(buyNo.left(8), QStringLiteral("yyyyMMdd"));
}

int serialOf(const QString& buyNo, const QDate& day)
{
    // Without the validity test, a malformed number and an invalid day would compare as equal.
    if (!day.isValid() || dayOf(buyNo) != day)
        return -1;
    return buyNo.mid(8).toInt();
}

QString provisional(const QSqlDatabase& db, const QDate& day, QString* error)
{
    const int highest = highestSerial(db, day, error);
    if (highest < 0)
        return {};
    if (highest >= kMaxSerial) {
        fail(error, exhaustedMessage());
        return {};
    }
    return numberOf(day, highest + 1);
}

QString claim(const QSqlDatabase& db, const QString& wanted, const QDate& fallbackDay, QString* error)
{
    QDate day = dayOf(wanted);
    int serial = day.isValid() ? serialOf(wanted, day) : -1;
    // A serial of 0000 is treated like a malformed number and moves to the fallback day.
    if (!day.isValid() || serial <= 0)
        day = fallbackDay;
    const int highest = highestSerial(db, day, error);
    if (highest < 0)
        return {};
    // With 7 as the highest, a wanted 0009 is kept, while 0005 becomes 0008.
    if (serial <= highest || serial <= 0) {
        if (highest >= kMaxSerial) {
            fail(error, exhaustedMessage());
            return {};
        }
        serial = highest + 1;
    }
    // max() keeps the recorded serial from ever going down.
    if (!Db::exec(db,
            QStringLiteral("insert into S_BUYNUMBERLOG (BUYDAY, LASTSERIAL) values (?, ?) "
                           "on conflict (BUYDAY) do update set LASTSERIAL = max(LASTSERIAL, excluded.LASTSERIAL)"),
            {dayText(day), serial}, error))
        return {};
    return numberOf(day, serial);
}

} // namespace BuyNumbers
