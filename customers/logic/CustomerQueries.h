#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>

/** A piece of WHERE text with the values bound to its placeholders, in order. */
struct SqlCondition
{
    QString sql;
    QVariantList values;

    bool isEmpty() const { return sql.trimmed().isEmpty(); }
    SqlCondition& operator+=(const SqlCondition& other)
    {
        sql += other.sql;
        values += other.values;
        return *this;
    }
    bool operator==(const SqlCondition& other) const = default;
};

/** The search inputs of the customer list, as typed (trimmed when the conditions are built). */
struct CustomerSearch
{
    QString num; // 手机或电话
    QString company; // 单位名称
    QString companyAddress; // 单位地址
    QString city;
    QString customType;
    QString email;
    QString position;
    QString whoSale; // 归属业务员
    QString province;
    QString nodeName; // 所属目录
    QString name;
    QString customNo;
    QString remark;
    QDate begin; // 登记日期 from (invalid: no bound)
    QDate end; // 至
    QString qq;
    QString msn;
    QString sex;
    QString customNotice; // 客户关注
    QString wangwang; // 淘宝旺旺
};

/** A directory's id and name (without any count). */
struct DirectoryName
{
    int id = 0;
    QString name;
};

/**
 * The SQL of the customer list: the base query over customers and their directories, and the conditions that
 * the directory tree, the search inputs and the filters add, every value bound.
 */
namespace CustomerQueries {

/// Customers joined to their directory; conditions are appended to it.
QString baseSelect();
/// Rows a customer list reads at a time: a screen and more of its wide rows (every field of the card), so that
/// opening a list reads what it shows rather than pages ahead.
inline constexpr int kPageRows = 50;
inline constexpr int kPagesKept = 16;
/// Base + condition.
QString select(const SqlCondition& condition);

/// The token by which MyDbField3 names a further directory: "12",
QString directoryToken(int id);

/// Customers of these directories, or naming the clicked directory `ownId` among their further directories.
SqlCondition directory(const QList<int>& ids, int ownId);

enum class SearchMode {
    List, // the find button
    CustomField, // the user-named field search: company by LIKE, no interests and no messenger id
};
/// One condition per input that is not blank, in the order of the inputs.
SqlCondition search(
    const CustomerSearch& inputs, const QVector<DirectoryName>& directories, SearchMode mode = SearchMode::List);

/// The customers a condition finds, kept by key in a temporary table of the connection: the list counts them and
/// reads each page through that table instead of searching again. Answers the condition that reads the kept
/// customers and how many there are (-1: not counted); the empty condition, the whole book, stays as it is and
/// leaves `found` alone.
SqlCondition keepFound(
    const QSqlDatabase& db, const SqlCondition& condition, const QString& table, int* found, QString* error = nullptr);
/// Sets up a worker's own connection (PagedQueryModel::setWorkerSetUp) to read the list as the window's does: the same
/// customers found again into its own table of that name.
std::function<void(const QSqlDatabase&)> keepFoundApart(const SqlCondition& condition, const QString& table);
/// Drops the table of keepFound.
void dropFound(const QSqlDatabase& db, const QString& table);

/// Customers last contacted more than `days` whole days before `today`.
SqlCondition notContactedFor(int days, const QDate& today);
/// Customers whose membership ended before `today`.
SqlCondition expired(const QDate& today);
/// Customers registered from `first` to `last`, both whole days.
SqlCondition registeredBetween(const QDate& first, const QDate& last);
SqlCondition withMobile();
SqlCondition withEmail();

/// "Field [DESC], Field [DESC]" from the default sort settings; names that are no column of `fields` drop out.
QString sortOrder(const QString& field1, int type1, const QString& field2, int type2, const QStringList& fields);

int countNotContacted(const QSqlDatabase& db, int days, const QDate& today, QString* error = nullptr);
int countExpired(const QSqlDatabase& db, const QDate& today, QString* error = nullptr);
/// Customers whose main directory is each directory (one grouped query).
QHash<int, int> directoryCounts(const QSqlDatabase& db, QString* error = nullptr);
/// Customers of a directory and its descendants plus those naming it among their further directories.
int countWithOthers(const QSqlDatabase& db, const QList<int>& ids, int ownId, QString* error = nullptr);

} // namespace CustomerQueries
