#include "core/logic/MainDefaults.h"

#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>

namespace MainDefaults {

ClassResult readDefaultClass(const QString& nodeIdFile, const QSqlDatabase& db, Directory* directory)
{
    QFile file(nodeIdFile);
    if (!file.exists())
        return ClassResult::None;
    if (!file.open(QIODevice::ReadOnly))
        return ClassResult::Unreadable;
    const QString firstLine = QString::fromLatin1(file.readLine()).trimmed();
    static const QRegularExpression number(QStringLiteral("^[+-]?\\d+"));
    const auto match = number.match(firstLine);
    bool ok = false;
    const int id = match.hasMatch() ? match.captured().toInt(&ok) : -1;
    if (!ok || id < 0)
        return ClassResult::None;
    QSqlQuery q = Db::query(db, QStringLiteral("select nodeName from S_ClassType where ClassId = ?"), {id});
    if (!q.next())
        return ClassResult::None;
    if (directory) {
        directory->classId = id;
        directory->nodeName = q.value(0).toString();
    }
    return ClassResult::Found;
}

QString quickSaleCustomer(const QString& retailConfigFile, const QSqlDatabase& db, QString* error)
{
    const QString id
        = IniFile(retailConfigFile).readString(QStringLiteral("OTHER"), QStringLiteral("DefaultCustom")).trimmed();
    if (id.isEmpty())
        return {};
    QString why;
    const QVariant n
        = Db::scalar(db, QStringLiteral("select count(*) from S_CustomInfo where CustomId = ?"), {id}, &why);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return {};
    }
    return n.toInt() == 1 ? id : QString();
}

} // namespace MainDefaults
