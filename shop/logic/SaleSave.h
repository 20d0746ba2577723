#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

/** One line of a sale as the entry window hands it to the save. */
struct SaleLine
{
    int goodsLibId = -1;
    double price = 0;
    double quantity = 0;
    QVariant discount; // null: no discount (counts as 1)
    double money = 0;
    double points = 0;
    QString remark;
    QString size; // the goods' size and model (规格型号), copied onto the line
    QVariant cost; // unit cost when the line was made; null or 0: missing
};

/** A new sale as the entry window hands it to the save: the master fields and the lines in grid order. */
struct SaleDraft
{
    QDateTime saleDate;
    int customId = -1;
    QString howPay;
    QString howSend;
    QString remark;
    QString salesperson; // StrDef2
    QString operatorName; // StrDef4
    QString cardKind; // StrDef3, the customer's card kind
    QString contractNo;
    QString priceFormat = QStringLiteral("0.00"); // StrDef1
    QDateTime sendDate; // invalid: not paid at once
    QDate invoiceDate;
    int priceType = 0;
    QList<SaleLine> lines;
};

/**
 * The save of a new sale: in one transaction the number of the day is issued, the lines are written, every goods
 * item's stock falls and its sold quantity rises by the line's quantity, the customer gets the points and his
 * price type and sale dates, a sale paid at once gets its receipt, and the master row is written with every total
 * recomputed from the rows by the ledger. Any failure rolls all of it back; the draft itself is never changed, so a
 * retry writes everything once.
 */
namespace SaleSave {

struct Result
{
    bool ok = false;
    QString saleNo;
    QString error;
    double saleMoney = 0;
};

Result save(const QSqlDatabase& db, const SaleDraft& draft, const QDateTime& now);

/// A price, amount or point value as a line keeps it: four decimals.
double fourDecimals(double value);

} // namespace SaleSave
