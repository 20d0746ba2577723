#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

/** One line of a purchase as the entry window hands it to the save. */
struct BuyLine
{
    int goodsLibId = -1;
    double price = 0; // rounded at entry to the item's price decimals
    double quantity = 0; // rounded at entry to the quantity decimals
    double money = 0; // sswr(price × quantity)
    QString remark;
    QVariant cost; // the cost the line shows; null: empty
    bool costTyped = false; // `cost` was typed for the line (where the rule gives none); under rule 4 every one is
};

/** A new purchase as the entry window hands it to the save: the master fields and the lines in grid order. */
struct BuyDraft
{
    QString buyNo; // the number shown since the purchase was started
    QDateTime buyDate;
    int providerId = 0;
    QString subject;
    QString remark;
    QString priceFormat = QStringLiteral("0.00"); // StrDef1
    QString operatorName; // StrDef3
    QDateTime paidDate; // invalid: not paid at once
    int costRule = 1;
    QList<BuyLine> lines;
};

/**
 * The save of a new purchase, in one transaction: the number is claimed (the next free one of its day when it was
 * taken meanwhile), the lines are written, each goods item takes its quantity into stock and gets its last purchase
 * price and its cost price by the cost rule (its lines together, its stock and cost read inside the transaction;
 * costs typed for its lines first, and kept with the lines),
 * a purchase paid at once gets its payment (dated the paid date, by the operator) and the master row is written
 * with every total recomputed from the rows. Any failure rolls all of it back; the draft is never changed, so a
 * retry writes everything once.
 */
namespace BuySave {

struct Result
{
    bool ok = false;
    QString buyNo;
    QString error;
    double buyMoney = 0;
};

Result save(const QSqlDatabase& db, const BuyDraft& draft, const QDateTime& now);

} // namespace BuySave
