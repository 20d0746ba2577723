#pragma once

#include "shop/logic/SalesList.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <optional>

/**
 * The sales line query: the lines of saved sales with their sale, goods item and customer under a filter of bound
 * values (never SQL text), the same filter for the per-goods summary. A line whose goods item or customer is gone
 * is still listed, so that its sums agree with every other statistic of the same days.
 */
namespace SaleLineQuery {

struct Filter
{
    QDate begin; // invalid: no bound
    QDate end;
    QString directory; // a directory name: customers in every directory of that name and below it
    QString saleRemark; // each text: contains, after trimming; empty adds nothing
    QString goodsName;
    QString lineRemark;
    QString goodsNo;
    QString customName;
    QString company;
    QString phone; // ContactTel
    QString mobile;
    QString salesperson; // the sale's StrDef2
    QString myField1;
    int goodsLibId = 0; // 0: every goods item
    bool greenOnly = false; // only lines without a cost; the other conditions are left out
    /** Goods items named by whole texts (trimmed; an empty text asks nothing), as the monthly statistics count. */
    struct ExactGoods
    {
        QString goodsNo;
        QString goodsName;
        QString size; // StrDef1
    };
    std::optional<ExactGoods> exactGoods;
    /// The sales of the sales list under its filter (the lines of exactly those sales).
    std::optional<SalesList::Filter> sales;
};

struct Statement
{
    QString sql;
    QVariantList values;
};

/// The lines: SaleNo, SaleDate, GoodsNo, GoodsName, GoodsSize, SaleSlaveAmount, GoodsUnit,
/// SaleSlavePrice, SaleSlaveMoney, srefDef1, SaleSlaveRemark, HowSend, HowPay, SaleRemark, CustomShow,
/// CompanyAddress, SendDate, StrDef2, MyField1, SaleSlaveID, GoodsLibId, CustomID, costMissing (1 when the cost
/// is missing).
Statement lines(const Filter& filter);
QString linesOrder();
/// Count, Σ quantity and Σ money of the lines, in one statement; the sums exact, in ExactSum units.
Statement lineSums(const Filter& filter);

/// One row per goods item: GoodsLibId, GoodsNo, GoodsName, GoodsSize, SUMAMOUNT, SUMMONEY.
Statement summary(const Filter& filter);
QString summaryOrder();

/// True when a directory of that name exists.
bool directoryExists(const QSqlDatabase& db, const QString& name, QString* error = nullptr);

/// The label of a goods item or customer that is no longer on file.
QString missingLabel();

} // namespace SaleLineQuery
