/*
 * Finds pages of a SQLite file through a read-only connection and overwrites them through plain
 * file access, bypassing SQLite. Both lookups share the connection name "damage", so each closes
 * it before returning or writing.
 */
#include "tests/support/DamagedFile.h"

#include "platform/logic/Database.h"

#include <QFile>
#include <QSqlQuery>
#include <QtEndian>

namespace DamagedFile {

QList<int> pagesOf(const QString& file, const QString& name, const QString& pageType)
{
    QList<int> pages;
    const QString connection = QStringLiteral("damage");
    if (Db::open(connection, file, Db::OpenMode::ReadOnly)) {
        QSqlQuery q = Db::query(Db::connection(connection),
            QStringLiteral("select pageno from dbstat where name = ? and pagetype = ? order by path"),
            {name, pageType});
        while (q.next())
            pages << q.value(0).toInt();
    }
    Db::close(connection);
    return pages;
}

bool overwritePage(const QString& file, int page)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray header = f.read(100);
    if (header.size() < 100)
        return false;
    // The SQLite header holds the page size as two big-endian bytes at offset 16. 65536 doesn't
    // fit in them and is stored as 1.
    const quint16 raw = qFromBigEndian<quint16>(header.constData() + 16);
    const qint64 pageSize = raw == 1 ? 65536 : raw;
    // Pages count from 1: with 4096-byte pages, page 3 starts at byte 8192.
    return f.seek((page - 1) * pageSize) && f.write(QByteArray(pageSize, '\x5a')) == pageSize;
}

bool overwriteRoot(const QString& file, const QString& name)
{
    const QString connection = QStringLiteral("damage");
    int page = 0;
    if (Db::open(connection, file, Db::OpenMode::ReadOnly))
        page = Db::scalar(
            Db::connection(connection), QStringLiteral("select rootpage from sqlite_master where name = ?"), {name})
                   .toInt();
    Db::close(connection);
    // A failed open leaves page at 0, which is refused here along with page 1.
    return page > 1 && overwritePage(file, page);
}

} // namespace DamagedFile
