/*
 * Carries the part of the entry grids that does not depend on the line type: header texts, number
 * formats and the signals that follow an edit. Typed goods text and refused values leave through
 * signals without being stored here, while the lines themselves stay with the EntryLines template,
 * which supplies rowCount().
 */
#include "shop/logic/EntryLines.h"

#include "shop/logic/LedgerLimit.h"

EntryLinesModel::EntryLinesModel(int columnCount, int quantityColumn, QObject* parent)
    : QAbstractTableModel(parent)
    , m_columnCount(columnCount)
    , m_quantityColumn(quantityColumn)
{ }

int EntryLinesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columnCount;
}

QVariant EntryLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return title(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

int EntryLinesModel::decimalsOf(const QString& format)
{
    const int dot = int(format.indexOf(QLatin1Char('.')));
    // "0.000" has its dot at 1 and 5 characters, so 5 - 1 - 1 = 3; a format without a dot gives 0.
    return dot < 0 ? 0 : int(format.size()) - dot - 1;
}

QString EntryLinesModel::number(double value, int decimals) const
{
    return QString::number(value, 'f', decimals);
}

void EntryLinesModel::setReadOnly(bool readOnly)
{
    if (m_readOnly == readOnly)
        return;
    beginResetModel();
    m_readOnly = readOnly;
    endResetModel();
}

void EntryLinesModel::setQuantityDecimals(int decimals)
{
    m_quantityDecimals = decimals;
    // An empty grid has no last row to index, so nothing is announced.
    if (rowCount() > 0)
        emit dataChanged(index(0, m_quantityColumn), index(rowCount() - 1, m_quantityColumn));
}

void EntryLinesModel::changed(int row)
{
    emit dataChanged(index(row, 0), index(row, m_columnCount - 1));
    emit totalsChanged();
}

void EntryLinesModel::goodsTyped(int row, int column, const QString& text, const QString& shown)
{
    if (!text.isEmpty() && text != shown)
        emit goodsTextEntered(row, column, text);
}

QString EntryLinesModel::widenedPriceFormat(const QVariant& decimals) const
{
    const int d = decimals.isNull() ? 0 : decimals.toInt();
    // A format of d decimals is d + 2 characters long: 3 decimals widen "0.00" (4 < 5) to "0.000",
    // while 2, 0 or null leave it.
    if (d > 0 && m_priceFormat.size() < d + 2)
        return QStringLiteral("0.") + QString(d, QLatin1Char('0'));
    return m_priceFormat;
}

bool EntryLinesModel::refuse(int row, int column, const QString& typed, const QStringList& refusals)
{
    // The order of the list decides which reason is shown; one signal at most goes out.
    for (const QString& why : refusals) {
        if (!why.isEmpty()) {
            emit entryRefused(row, column, why, typed);
            return true;
        }
    }
    return false;
}

QStringList EntryLinesModel::limitRefusals(int column, double value, const QString& moneyName, double lineMoney,
    const QString& totalName, double total) const
{
    return {LedgerLimit::refusal(title(column), value), LedgerLimit::resultRefusal(moneyName, lineMoney),
        LedgerLimit::resultRefusal(totalName, total)};
}
