#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * The message library: categories (`S_SmsClass`, kept by their id, names unique regardless of case) and the
 * templates in them (`S_Sms`), with the all-or-nothing import of template texts.
 */
namespace SmsLibrary {

struct Category
{
    int id = 0;
    QString name;
};
/// Every category, by name.
QList<Category> categories(const QSqlDatabase& db, QString* error = nullptr);
std::optional<Category> category(const QSqlDatabase& db, int id);
/// Whether another category (not `exceptId`) has this name, without regard to case or surrounding blanks.
bool nameTaken(const QSqlDatabase& db, const QString& name, int exceptId = -1);

enum class NameResult { Saved, Empty, Taken, Failed };
/// Adds a category; `id` gets the new one.
NameResult addCategory(const QSqlDatabase& db, const QString& name, int* id, QString* error = nullptr);
NameResult renameCategory(const QSqlDatabase& db, int id, const QString& name, QString* error = nullptr);
bool hasTemplates(const QSqlDatabase& db, int categoryId);
/// Deletes a category without templates; false (and nothing deleted) when it has some.
bool deleteCategory(const QSqlDatabase& db, int categoryId, QString* error = nullptr);

struct Template
{
    int id = 0;
    int categoryId = 0;
    QString content;
};
/// SmsId, ClassId, smsContent of one category, or of every category for -1.
QString templatesSelect(int categoryId, QVariantList* values);
std::optional<Template> templateOf(const QSqlDatabase& db, int smsId);
/// Adds (id 0) or updates a template; answers its id, -1 on error.
int saveTemplate(const QSqlDatabase& db, const Template& t, QString* error = nullptr);
int deleteTemplates(const QSqlDatabase& db, const QList<qint64>& smsIds, QString* error = nullptr);

/// The longest template text an import takes.
inline constexpr int kImportMaxLength = 200;
/// Adds the texts to a category in one transaction; answers how many, -1 on error (none added).
int importTemplates(
    const QSqlDatabase& db, int categoryId, const QStringList& contents, QString* error = nullptr);

} // namespace SmsLibrary
