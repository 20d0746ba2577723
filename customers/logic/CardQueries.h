#pragma once

#include "customers/logic/AreaAids.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

/** A directory of the tree S_ClassType. */
struct DirectoryRow
{
    int id = 0;
    QString name;
    int parentId = 0; // 0 for a top-level directory (its own id or empty)
};

/** The caption and visibility of a user-named field. */
struct FieldCaption
{
    int number = 0; // 1 … 9
    QString caption;
    bool shown = true;
    int id = 0; // MyFieldID
    QString defaultCaption;
};

/** Counts of what belongs to a customer, shown on the card's buttons. */
struct CustomerCounts
{
    int sentSms = 0;
    int receivedSms = 0;
    int calls = 0;
    bool hasSales = false; // the sales query gave a row
    QString saleCount = QStringLiteral("0");
    QString saleSum = QStringLiteral("0");
};

/** The reads and small writes of the customer card besides the customer row. */
namespace CardQueries {

/// Every directory in table order; false with the error text.
bool directories(const QSqlDatabase& db, QList<DirectoryRow>* rows, QString* error = nullptr);
/// The names of the customer types, first type first.
QStringList customTypes(const QSqlDatabase& db);
/// The nine user-named fields as S_MyField describes them, by field number.
QList<FieldCaption> fieldCaptions(const QSqlDatabase& db);
/// Whether the shown fields are the first ones, without a hidden field before a shown one.
bool shownFieldsLeadTheRest(const QList<FieldCaption>& fields);
/// Writes the captions and visibility of the fields (by id) in one transaction; false with the error text.
bool saveFieldCaptions(const QSqlDatabase& db, const QList<FieldCaption>& fields, QString* error = nullptr);
/// The counts of a customer; false with the error text when a count failed.
bool counts(const QSqlDatabase& db, int customId, const QString& mobile, CustomerCounts* counts, QString* error);
/// "销售记录(" n "笔" sum "元)".
QString saleButtonText(const CustomerCounts& counts);
QString saleButtonHint(const CustomerCounts& counts);

/// The directory ids of the other-directory text ("3","12",), in order.
QList<int> belongIds(const QString& myDbField3);
/// The other-directory line: names joined by "/", an empty name for a directory that is gone.
QString belongNames(const QString& myDbField3, const QMap<int, QString>& names);

BoundQuery contactRecords(int customId);
BoundQuery specialReminders(int customId);
BoundQuery memos(int customId);
/// The sale lines of a customer, narrowed by a goods name and a goods number when given.
BoundQuery saleLines(int customId, const QString& goodsName = {}, const QString& goodsNo = {});
QStringList goodsNames(const QSqlDatabase& db, int customId);
BoundQuery sameCompany(const QString& company, int customId);
/// The company names on file that hold the company or are held in it, of another length (one row a name).
BoundQuery similarCompanies(const QString& company);

/// Keeps the selected lower tab of the card in the device settings.
bool saveFaceNum(const QSqlDatabase& db, int index, QString* error = nullptr);

} // namespace CardQueries
