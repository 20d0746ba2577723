#pragma once

#include "core/logic/Money.h"

#include <QAbstractTableModel>
#include <QString>
#include <QVector>

#include <optional>

/**
 * What the line models of the sale and the purchase entry share: the column count and titles, the read-only state
 * of a saved entry, the quantity decimals and price format, and handing typed goods numbers and names to the
 * window. Both begin with the same columns: the line number, then the goods' number, name, size and unit.
 */
class EntryLinesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum SharedColumn { NoColumn, GoodsNoColumn, NameColumn, SizeColumn, UnitColumn };

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    /// Quantity decimals (0, 2 or 3).
    void setQuantityDecimals(int decimals);
    int quantityDecimals() const { return m_quantityDecimals; }
    /// The format of the price columns ("0.00", "0.000", …).
    QString priceFormat() const { return m_priceFormat; }

    /// Appends an empty line; answers its row.
    virtual int appendLine() = 0;
    virtual bool lineHasGoods(int row) const = 0;

    /// Decimals of a display format ("0.000" gives 3).
    static int decimalsOf(const QString& format);

signals:
    /// A goods number or product text was typed into a line (not stored; the window looks it up).
    void goodsTextEntered(int row, int column, const QString& text);
    /// Any amount, quantity or point of a line changed.
    void totalsChanged();
    /// A typed value was refused (the line keeps its value); `column` is where the focus belongs, `typed` what was
    /// typed there.
    void entryRefused(int row, int column, const QString& message, const QString& typed);

protected:
    EntryLinesModel(int columnCount, int quantityColumn, QObject* parent);

    virtual QString title(int column) const = 0;
    /// A line changed: its cells and the totals.
    void changed(int row);
    QString number(double value, int decimals) const;
    /// The text typed into the goods number or name cell of a line showing `shown` finds goods; it is not stored
    /// (an unchanged text finds nothing again).
    void goodsTyped(int row, int column, const QString& text, const QString& shown);
    /// The price format for goods of `decimals` price decimals: the columns only ever widen.
    QString widenedPriceFormat(const QVariant& decimals) const;
    /// Refuses what was typed into a cell with the first of `refusals` that is not empty (entryRefused); false when
    /// they are all empty.
    bool refuse(int row, int column, const QString& typed, const QStringList& refusals);
    /// Why the ledger cannot hold what a value typed into `column` makes of a line: the value itself, then the line's
    /// amount (`lineMoney`, named `moneyName`) and the entry's total with it (`total`, named `totalName`).
    QStringList limitRefusals(int column, double value, const QString& moneyName, double lineMoney,
        const QString& totalName, double total) const;

    bool m_readOnly = false;
    int m_quantityDecimals = 2;
    QString m_priceFormat = QStringLiteral("0.00");

private:
    const int m_columnCount;
    const int m_quantityColumn;
};

/** The lines themselves, of either entry. */
template<class Line> class EntryLines : public EntryLinesModel
{
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_lines.size()); }

    const Line& line(int row) const { return m_lines.at(row); }
    const QVector<Line>& lines() const { return m_lines; }
    bool lineHasGoods(int row) const override { return m_lines.at(row).hasGoods(); }
    /// The rows of the lines someone filled in: a line without goods, quantity, price or remark (the empty line
    /// that Enter or Down appends) is left out of the save.
    QList<int> filledRows() const
    {
        QList<int> rows;
        for (int row = 0; row < m_lines.size(); ++row) {
            if (!m_lines.at(row).isBlank())
                rows << row;
        }
        return rows;
    }

    int appendLine() override
    {
        const int row = rowCount();
        beginInsertRows({}, row, row);
        m_lines.append(Line {});
        endInsertRows();
        emit totalsChanged();
        return row;
    }

    void clear()
    {
        beginResetModel();
        m_lines.clear();
        endResetModel();
        emit totalsChanged();
    }

    double totalMoney() const // sswr of the amounts
    {
        return totalWith(-1, 0);
    }

protected:
    using EntryLinesModel::EntryLinesModel;

    /// The total with the amount of line `row` taken as `money`: what it becomes when that line changes.
    double totalWith(int row, double money) const
    {
        double sum = 0;
        for (int r = 0; r < m_lines.size(); ++r)
            sum += r == row ? money : m_lines.at(r).money;
        return SSWR(sum);
    }

    /// The cells of the shared columns; nothing for the others.
    std::optional<QVariant> sharedCell(const Line& l, int row, int column, bool display) const
    {
        switch (column) {
        case NoColumn:
            return display ? QStringLiteral("  %1").arg(row + 1) : QVariant(row + 1);
        case GoodsNoColumn:
            return l.goodsNo;
        case NameColumn:
            return l.goodsName;
        case SizeColumn:
            return l.size;
        case UnitColumn:
            return l.unit;
        default:
            return std::nullopt;
        }
    }

    /// Takes a line out; the line numbers below it change. The totals are the caller's.
    void removeAt(int row)
    {
        beginRemoveRows({}, row, row);
        m_lines.removeAt(row);
        endRemoveRows();
        if (row < m_lines.size())
            emit dataChanged(index(row, 0), index(rowCount() - 1, 0));
    }

    /// The lines of a saved entry, read-only.
    void showSaved(const QVector<Line>& lines)
    {
        beginResetModel();
        m_lines = lines;
        m_readOnly = true;
        endResetModel();
        emit totalsChanged();
    }

    QVector<Line> m_lines;
};
