#include "customers/logic/SalesContactMemo.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kRule = QStringLiteral("==================");

// A date as a date field shows it: the day alone at midnight.
QString dateText(const QVariant& value)
{
    const QDateTime moment = DbDates::fromValue(value);
    if (!moment.isValid())
        return value.toString().trimmed();
    return moment.time() == QTime(0, 0) ? moment.toString(QStringLiteral("yyyy-MM-dd"))
                                        : moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString placeholders(int n)
{
    QStringList marks;
    for (int i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

bool run(QSqlQuery& q, const QString& sql, const QVector<int>& ids, QString* error)
{
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        *error = q.lastError().text();
        return false;
    }
    for (int id : ids)
        q.addBindValue(id);
    if (!q.exec()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

// Both texts of a block of customers: sale lines, then contact records, each newest first.
bool readBlock(const QSqlDatabase& db, const QVector<int>& ids, QHash<int, QString>* texts, QString* error)
{
    QHash<int, QString> sales;
    QHash<int, QString> contacts;
    QSqlQuery q(db);
    // The sale lines of goods still in the library, as the ledger joins them; ties of a date keep the entry order.
    const QString saleSql = QStringLiteral(
        "select S_SaleMaster.CustomID, S_SaleMaster.saleDate, S_GoodsLib.GOODSNO, S_GoodsLib.GOODSNAME, "
        "S_GoodsLib.StrDef1, S_SaleSlave.SALESLAVEPRICE, S_SaleSlave.SALESLAVEAMOUNT, S_SaleSlave.SALESLAVEMONEY "
        "from S_SaleMaster join S_SaleSlave on S_SaleMaster.SaleNo = S_SaleSlave.SaleNo "
        "join S_GoodsLib on S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId "
        "where S_SaleMaster.CustomID in (%1) "
        "order by S_SaleMaster.CustomID, S_SaleMaster.saleDate desc, S_SaleMaster.SaleMasterID, "
        "S_SaleSlave.SaleSlaveID")
                                .arg(placeholders(int(ids.size())));
    if (!run(q, saleSql, ids, error))
        return false;
    while (q.next()) {
        QString& text = sales[q.value(0).toInt()];
        if (text.isEmpty())
            text = QStringLiteral("销售日期  货号  产品名称  规格型号  单价  销售数量   金额");
        const QStringList parts {dateText(q.value(1)), q.value(2).toString().trimmed(), q.value(3).toString().trimmed(),
            q.value(4).toString().trimmed(), QString::number(q.value(5).toDouble(), 'f', 2),
            QString::number(qlonglong(std::trunc(q.value(6).toDouble()))),
            QString::number(q.value(7).toDouble(), 'f', 2)};
        text += kCrLf + parts.join(QStringLiteral("||"));
    }
    if (q.lastError().isValid()) {
        *error = q.lastError().text();
        return false;
    }
    // Contact records only: notes and remarks are kept in the same table under their own marks.
    const QString contactSql = QStringLiteral(
        "select CustomId, recTime, WhoDo, recSubject, howDo, nextTime, NextContent from S_CustomHistory "
        "where recNo <> 'notice' and recNo <> 'remark' and CustomId in (%1) "
        "order by CustomId, recTime desc, CHistoryID")
                                   .arg(placeholders(int(ids.size())));
    if (!run(q, contactSql, ids, error))
        return false;
    while (q.next()) {
        QString& text = contacts[q.value(0).toInt()];
        if (text.isEmpty())
            text = kCrLf + kRule + kCrLf;
        text += QStringLiteral("记录时间：") + dateText(q.value(1)) + kCrLf;
        text += QStringLiteral("经办人：") + q.value(2).toString() + kCrLf;
        text += QStringLiteral("记录摘要：") + q.value(3).toString() + kCrLf;
        text += QStringLiteral("处理意见：") + q.value(4).toString() + kCrLf;
        text += QStringLiteral("下次联系时间：") + dateText(q.value(5)) + kCrLf;
        text += QStringLiteral("下次联系内容：") + q.value(6).toString() + kCrLf;
        text += kRule + kCrLf;
    }
    if (q.lastError().isValid()) {
        *error = q.lastError().text();
        return false;
    }
    for (int id : ids) {
        const QString text = sales.value(id) + contacts.value(id);
        if (!text.isEmpty())
            texts->insert(id, text);
    }
    return true;
}

} // namespace

SalesContactMemo::SalesContactMemo(const QSqlDatabase& db, QVector<int> orderedIds, int blockSize)
    : m_db(db)
    , m_order(std::move(orderedIds))
    , m_blockSize(qMax(1, blockSize))
{ }

bool SalesContactMemo::load(const QVector<int>& ids)
{
    m_texts.clear();
    m_blockIds = QSet<int>(ids.cbegin(), ids.cend());
    ++m_blocks;
    return readBlock(m_db, ids, &m_texts, &m_error);
}

QString SalesContactMemo::textOf(int customId, bool* ok)
{
    if (ok)
        *ok = true;
    const auto found = m_texts.constFind(customId);
    if (found != m_texts.constEnd())
        return *found;
    // A customer of the block read last without a text has none.
    if (m_blockIds.contains(customId))
        return {};
    // The next block starts at this customer: rows are written in the order given.
    int at = int(m_order.indexOf(customId, m_next));
    QVector<int> block;
    if (at < 0) {
        block << customId;
    } else {
        block = m_order.mid(at, m_blockSize);
        m_next = at + int(block.size());
    }
    if (!load(block)) {
        if (ok)
            *ok = false;
        return {};
    }
    return m_texts.value(customId);
}

QString SalesContactMemo::textFor(const QSqlDatabase& db, int customId, QString* error)
{
    QHash<int, QString> texts;
    QString problem;
    if (!readBlock(db, {customId}, &texts, &problem) && error)
        *error = problem;
    return texts.value(customId);
}

QString SalesContactMemo::remarkCell(const QString& text, const QString& remark)
{
    if (text.isEmpty())
        return remark;
    return text + kCrLf + remark;
}

QVector<int> SalesContactMemo::idsOf(
    const QSqlDatabase& db, const QString& select, const QVariantList& values, QString* error)
{
    QVector<int> ids;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("select CustomId from (") + select + QLatin1Char(')'))) {
        if (error)
            *error = Db::errorText(db, q.lastError());
        return ids;
    }
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = Db::errorText(db, q.lastError());
        return ids;
    }
    while (q.next())
        ids << q.value(0).toInt();
    return ids;
}
