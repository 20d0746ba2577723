#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

/**
 * The provider book `S_GoodsProvider`: its columns with their titles and limits, the list's search (every text a
 * bound LIKE pattern), reading and writing one provider, and deleting providers that have no purchases.
 */
namespace Providers {

/** One column a user sees: in the list and the workbook titles (`title`), in the editor (`label`). */
struct Column
{
    QString name; // GProviderNo
    QString title; // "编号"
    QString label; // "供应商编号"
    int maxLength;
};

/// The 18 columns in the list's order (the import's order too).
const QList<Column>& columns();
/// The remark's limit, the same in the editor and the import.
inline constexpr int kRemarkLength = 5000;

/** The six search boxes, as typed. */
struct Search
{
    QString name;
    QString link;
    QString phone; // mobile or telephone
    QString whatSale;
    QString address;
    QString remark;
};

struct Statement
{
    QString sql;
    QVariantList values;
};
/// "select * from S_GoodsProvider" with the boxes that hold text, each trimmed and contained.
Statement select(const Search& search);
QString order();

/// One provider: its key and the values of columns() by column name. A new one has id 0.
struct Provider
{
    int id = 0;
    QVariantMap values;
};
std::optional<Provider> load(const QSqlDatabase& db, int id, QString* error = nullptr);
/// Inserts or updates; a new provider's id goes into `provider`. Texts longer than their column are refused.
bool save(const QSqlDatabase& db, Provider& provider, QString* error = nullptr);

/// How many purchases name the provider.
int purchaseCount(const QSqlDatabase& db, int id, QString* error = nullptr);

struct DeleteResult
{
    bool ok = false;
    int deleted = 0;
    QStringList refused; // names of providers kept because they have purchases
    QString error;
};
/// Deletes the providers without purchases, in one transaction that checks and deletes together.
DeleteResult remove(const QSqlDatabase& db, const QList<int>& ids);

/// The text the pickers show: number and name.
QString shown(const QString& number, const QString& name);

} // namespace Providers
