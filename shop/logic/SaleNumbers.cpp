/*
 * Finds the highest serial a day has reached and builds the next sale number from it. Both
 * provisional and issue rely on highestSerial and stop at kMaxSerial, but only issue writes the
 * new serial to the log. Taking the larger of the sales on file and the log keeps a deleted sale's
 * number from coming back.
 */
#include "shop/logic/SaleNumbers.h"

#include "platform/logic/Database.h"

namespace SaleNumbers {

// As a text range, the two bounds also let in longer values such as "202403150001X"; the length
// and digit tests remove them. With a fixed width, descending text order is also descending serial
// order.
QString highestOnFileStatement()
{
    return QStringLiteral("select SaleNo from S_SaleMaster where SaleNo between ? and ? and length(SaleNo) = 12 "
                          "and substr(SaleNo, 9, 4) glob '[0-9][0-9][0-9][0-9]' order by SaleNo desc limit 1");
}

namespace {

QString dayText(const QDate& day)
{
    return day.toString(QStringLiteral("yyyyMMdd"));
}

// The highest serial of the day: of the numbers on file (found as a range of the number index) and of the log.
int highestSerial(const QSqlDatabase& db, const QDate& day, QString* error)
{
    const QString prefix = dayText(day);
    QString failure;
    const QVariant onFile = Db::scalar(
        db, highestOnFileStatement(), {prefix + QStringLiteral("0000"), prefix + QStringLiteral("9999")}, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return -1;
    }
    const QVariant logged = Db::scalar(
        db, QStringLiteral("select LASTSERIAL from S_SALENUMBERLOG where SALEDAY = ?"), {prefix}, &failure);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return -1;
    }
    // A day without sales or log entry counts as 0, so its first serial is 1. With 7 on file and 9
    // in the log, the next is 10.
    return std::max(onFile.isValid() ? serialOf(onFile.toString(), day) : 0, logged.isValid() ? logged.toInt() : 0);
}

QString numberOf(const QDate& day, int serial)
{
    return dayText(day) + QStringLiteral("%1").arg(serial, 4, 10, QLatin1Char('0'));
}

} // namespace

QString exhaustedMessage()
{
    return QStringLiteral("今天的销售单号已经用完（每天最多%1笔），无法保存。").arg(kMaxSerial);
}

int serialOf(const QString& saleNo, const QDate& day)
{
    if (saleNo.size() != 12 || !saleNo.startsWith(dayText(day)))
        return -1;
    bool ok = false;
    const int serial = saleNo.mid(8).toInt(&ok);
    // toInt also accepts a sign or leading space, as in "+123", hence the test of the first
    // character. "202403150042" gives 42 for its day.
    return ok && saleNo.mid(8).size() == 4 && saleNo.mid(8).at(0).isDigit() ? serial : -1;
}

QString provisional(const QSqlDatabase& db, const QDate& day, QString* error)
{
    const int highest = highestSerial(db, day, error);
    if (highest < 0)
        return {};
    // No number is left: showing the last one would show a number already used.
    if (highest >= kMaxSerial) {
        if (error)
            *error = exhaustedMessage();
        return {};
    }
    return numberOf(day, highest + 1);
}

// The log entry belongs to the caller's transaction: if that is rolled back, the serial becomes
// free again.
QString issue(const QSqlDatabase& db, const QDate& day, QString* error)
{
    const int highest = highestSerial(db, day, error);
    if (highest < 0)
        return {};
    if (highest >= kMaxSerial) {
        if (error)
            *error = exhaustedMessage();
        return {};
    }
    const int serial = highest + 1;
    if (!Db::exec(db,
            QStringLiteral("insert into S_SALENUMBERLOG (SALEDAY, LASTSERIAL) values (?, ?) "
                           "on conflict (SALEDAY) do update set LASTSERIAL = excluded.LASTSERIAL"),
            {dayText(day), serial}, error))
        return {};
    return numberOf(day, serial);
}

} // namespace SaleNumbers
