#pragma once

#include "core/logic/PhoneNumbers.h"
#include "customers/logic/ShopBuyers.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

class CsvTable;

/** The buyers of an online shop's order file imported into one directory of the customer book. */
namespace BuyerImport {

/// The fields a buyer file must have, in the order they are checked (the address and telephone names end in a blank).
const QStringList& requiredFields();
/// The first required field the file lacks (matched trimmed), empty when it has them all.
QString missingField(const CsvTable& table);

/** What one order row gives, every value trimmed. */
struct Buyer
{
    QString orderNo;
    QString member; // the Wangwang account (StrDef3)
    QString email; // the Alipay account when it is an e-mail address
    QString name;
    QString mobile;
    QString tel;
    ShopBuyers::AddressParts address;
};
Buyer buyerOf(const CsvTable& table, int row);

/// The rows (of those given, in their order) with a value longer than its customer column holds, as the workbook
/// import reports them: "第" n "行：" (the line of the file the row begins on) and one line per value too long, each
/// naming the file's field; empty when every value fits. The import then writes nothing.
QStringList lengthFaults(const QSqlDatabase& db, const CsvTable& table, const QList<int>& rows);

/// The rows whose item title holds the keyword (or, with `holding` false, does not), without regard to case.
QList<int> titleFilter(const CsvTable& table, const QList<int>& rows, const QString& keyword, bool holding);

struct Options
{
    int nodeId = 0;
    bool fillRepeat = true; // fill an empty e-mail and Wangwang account of a buyer already in the book
    QString cityXml; // "city.xml", for the area code
    int chunk = 500; // rows written per transaction
    /// Told of each row that could not be written (the window shows it).
    std::function<void(const QString& text)> warn;
    /// After each row; false stops before the next one (what was written stays).
    std::function<bool(int done, int total)> progress;
};

struct Result
{
    int rows = 0; // rows taken
    int imported = 0;
    int duplicates = 0;
    int emails = 0;
    int wangwangs = 0;
    int failed = 0;
    bool stopped = false;
    QStringList failures; // "订单编号：…，会员名：…，姓名：…，手机：…"
    QList<int> newIds;
};

/**
 * Imports the rows given, in their order: a buyer already in the book (CheckRepeatTaobao over the book and the rows
 * imported before him) is a duplicate and may get his empty e-mail and Wangwang account filled; any other becomes a
 * new customer with his initials and carrier. imported + duplicates + failed == rows.
 */
Result importBuyers(const QSqlDatabase& db, const PhoneNumbers::AreaCodeSet& areas, const CsvTable& table,
    const QList<int>& rows, const Options& options);

} // namespace BuyerImport
