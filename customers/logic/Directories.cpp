#include "customers/logic/Directories.h"

#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlQuery>

#include <cmath>

namespace Directories {

TreeTable::Layout treeLayout()
{
    return {QStringLiteral("S_ClassType"), QStringLiteral("ClassId"), QStringLiteral("NodeName"),
        QStringLiteral("prentId")};
}

bool sortByName(const QString& appPath)
{
    return IniFile(appPath + QStringLiteral("DIRSETUP.ini"))
        .readBool(QStringLiteral("DIRSEC"), QStringLiteral("DIRNAME"));
}

bool setSortByName(const QString& appPath, bool sort)
{
    IniFile ini(appPath + QStringLiteral("DIRSETUP.ini"));
    return ini.writeString(
        QStringLiteral("DIRSEC"), QStringLiteral("DIRNAME"), sort ? QStringLiteral("1") : QStringLiteral("0"));
}

DeleteCheck checkDelete(const QSqlDatabase& db, int classId, QString* error)
{
    QString problem;
    const QVariant child = Db::scalar(db,
        QStringLiteral("select ClassId from S_ClassType where prentId <> ClassId and prentId = ? limit 1"), {classId},
        &problem);
    if (problem.isEmpty() && child.isValid())
        return DeleteCheck::HasChildren;
    const QVariant customer = problem.isEmpty()
        ? Db::scalar(
            db, QStringLiteral("select CustomId from S_CustomInfo where NodeId = ? limit 1"), {classId}, &problem)
        : QVariant();
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return DeleteCheck::Failed;
    }
    return customer.isValid() ? DeleteCheck::HasCustomers : DeleteCheck::Allowed;
}

DefaultDirectory readDefault(const QString& appPath)
{
    DefaultDirectory result;
    QFile file(appPath + QStringLiteral("nodeid.ini"));
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.failed = true;
        return result;
    }
    const QString firstLine = QString::fromLatin1(file.readLine()).trimmed();
    static const QRegularExpression integer(QStringLiteral("^[+-]?\\d+"));
    const QRegularExpressionMatch m = integer.match(firstLine);
    bool ok = false;
    const int id = m.hasMatch() ? m.captured(0).toInt(&ok) : 0;
    if (ok)
        result.id = id;
    return result;
}

bool writeDefault(const QString& appPath, int classId)
{
    QSaveFile file(appPath + QStringLiteral("nodeid.ini"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(classId) + "\r\n");
    return file.commit();
}

bool cancelDefault(const QString& appPath)
{
    const QString path = appPath + QStringLiteral("nodeid.ini");
    return !QFile::exists(path) || QFile::remove(path);
}

QString nameOf(const QSqlDatabase& db, int classId)
{
    return Db::scalar(db, QStringLiteral("select NodeName from S_ClassType where ClassId = ?"), {classId}).toString();
}

QVector<AutoRule> rules(const QSqlDatabase& db, QString* error)
{
    QVector<AutoRule> out;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select S_AUTOCLASSSETUP.AUTOCLASSID, S_AUTOCLASSSETUP.CLASSID, S_ClassType.NodeName, "
                       "S_AUTOCLASSSETUP.SALEMONEY_LOW from S_AUTOCLASSSETUP, S_ClassType "
                       "where S_AUTOCLASSSETUP.CLASSID = S_ClassType.ClassId "
                       "order by S_AUTOCLASSSETUP.SALEMONEY_LOW desc, S_AUTOCLASSSETUP.AUTOCLASSID"),
        {}, error);
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toDouble()});
    return out;
}

bool hasRule(const QSqlDatabase& db, int classId)
{
    return Db::scalar(
        db, QStringLiteral("select AUTOCLASSID from S_AUTOCLASSSETUP where CLASSID = ? limit 1"), {classId})
        .isValid();
}

bool addRule(const QSqlDatabase& db, int classId, double low, QString* error)
{
    return Db::exec(db, QStringLiteral("insert into S_AUTOCLASSSETUP (CLASSID, SALEMONEY_LOW) values (?, ?)"),
        {classId, std::round(low * 100.0) / 100.0}, error);
}

bool updateRule(const QSqlDatabase& db, int ruleId, double low, QString* error)
{
    return Db::exec(db, QStringLiteral("update S_AUTOCLASSSETUP set SALEMONEY_LOW = ? where AUTOCLASSID = ?"),
        {std::round(low * 100.0) / 100.0, ruleId}, error);
}

bool deleteRule(const QSqlDatabase& db, int ruleId, QString* error)
{
    return Db::exec(db, QStringLiteral("delete from S_AUTOCLASSSETUP where AUTOCLASSID = ?"), {ruleId}, error);
}

std::optional<double> parseAmount(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace Directories
