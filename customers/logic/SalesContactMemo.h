#pragma once

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVector>

/**
 * The sales and contact text of customers that the slow export writes into the remark column: each sale line
 * (newest first) and each contact record (newest first) of a customer. Customers are read in blocks, in the
 * order of the rows being written, with two indexed queries per block, never two per customer.
 */
class SalesContactMemo
{
public:
    /// `orderedIds`: the customer ids in the order their rows are written (others are still answered, alone).
    SalesContactMemo(const QSqlDatabase& db, QVector<int> orderedIds, int blockSize = 500);

    /// The text of a customer (empty without sales and contact records); false in `ok` when reading failed.
    QString textOf(int customId, bool* ok = nullptr);
    QString lastError() const { return m_error; }
    int blocksRead() const { return m_blocks; }

    /// The text for one customer by itself (two queries).
    static QString textFor(const QSqlDatabase& db, int customId, QString* error = nullptr);
    /// The remark cell: the text, CR LF and the remark (the text and CR LF alone when the remark is empty).
    static QString remarkCell(const QString& text, const QString& remark);
    /// The ids of a SELECT's CustomId column, in its order.
    static QVector<int> idsOf(
        const QSqlDatabase& db, const QString& select, const QVariantList& values, QString* error = nullptr);

private:
    bool load(const QVector<int>& ids);

    QSqlDatabase m_db;
    QVector<int> m_order;
    int m_next = 0;
    int m_blockSize;
    QHash<int, QString> m_texts;
    QSet<int> m_blockIds;
    QString m_error;
    int m_blocks = 0;
};
