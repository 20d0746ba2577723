#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

/** The user's own company: the one row of S_CompanyName, whose name is the main window's title. */
namespace CompanyData {

struct Company
{
    QString name; // CompanyName
    QString address; // CompanyAddress
    QString tel; // CompanyTel
    QString fax; // CompanyFax
    QString email; // StrDef1
    QString remark; // CompanyRemark

    friend bool operator==(const Company&, const Company&) = default;
};

/// The first row; an empty company when the table has none; nothing (with the error) when it cannot be read.
std::optional<Company> read(const QSqlDatabase& db, QString* error = nullptr);
/// Writes the company into the first row, or inserts the row when there is none, in one transaction.
bool save(const QSqlDatabase& db, const Company& company, QString* error = nullptr);

} // namespace CompanyData
