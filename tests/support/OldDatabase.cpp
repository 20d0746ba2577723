/*
 * Builds database files with the schema of an older version. makeFixture picks the way: "3.0" runs
 * a schema script on a new file, while another version copies the shipped database and passes it
 * to downgrade, which walks addedBySteps() backwards and drops what later steps added. The
 * statements are gathered first and then run as one script through a Side. Every Side uses the
 * same connection name, so a test should not hold one of its own during these calls.
 */
#include "tests/support/OldDatabase.h"

#include "tests/support/AppFolder.h"

#include <QFile>
#include <QSqlQuery>

namespace OldDatabase {

QString readText(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Both ends count: "StrDef", 1, 3 gives StrDef1, StrDef2 and StrDef3. A last below first gives an
// empty list.
QStringList numbered(const QString& prefix, int first, int last)
{
    QStringList names;
    for (int n = first; n <= last; ++n)
        names << prefix + QString::number(n);
    return names;
}

// Built on the first call and kept. Entries stand in ascending order of step, and a table's
// creation comes before the columns that later steps add to it; downgrade relies on this order
// when it reads the list from the end.
const QList<Added>& addedBySteps()
{
    static const QList<Added> list = [] {
        QList<Added> l;
        for (const char* t : {"S_GoodsLib", "S_GoodsType", "S_GoodsProvider", "S_BuyMaster", "S_BuySlave",
                 "S_SaleMaster", "S_SaleSlave", "S_NotesType", "S_NotesDes"})
            l << Added {"3.2", t, {}};
        l << Added {"3.2", "S_CustomInfo",
            QStringList {"totalPoint", "NowPoint", "realDef1", "realDef2", "intDef"} + numbered("StrDef", 1, 3)};
        l << Added {"3.2", "S_CompanyName",
            QStringList {"CompanyAddress", "CompanyTel", "CompanyFax"} + numbered("StrDef", 1, 3)};
        for (const char* t : {"S_PayoutType", "S_PayoutList", "S_IncomeList", "S_TempMonth", "Resources", "RecordIDS",
                 "Events", "S_MyField"})
            l << Added {"3.3", t, {}};
        l << Added {"3.3", "S_CustomInfo", numbered("MyField", 1, 12)};
        l << Added {"3.4", "S_CustomInfo",
            QStringList {"RemainCount", "SupplyMoney", "RemainMoney", "CnBirthYear", "CnBirthMonth", "CnBirthDay"}
                + numbered("MyInt", 1, 3)};
        l << Added {"3.5", "Temp_Ready_sms", numbered("StrDef", 1, 3)};
        l << Added {"3.6", "S_MoneyLog", {}};
        l << Added {"3.6", "S_SaleMaster",
            QStringList {"invoiceDate", "DecMoney", "DecCounter", "IsDecOK", "IncPoint"} + numbered("mrefDef", 1, 3)
                + numbered("mintDef", 1, 3)};
        l << Added {"3.6", "S_SaleSlave", numbered("srefDef", 1, 3) + numbered("sintDef", 1, 3)};
        l << Added {"3.6", "S_CustomInfo",
            QStringList {"LastEmailDate", "LastSmsDate", "LastTraceDate", "LastSaleDate"}
                + numbered("LastDefDate", 1, 3)};
        l << Added {"3.7", "S_CustomInfo", QStringList {"cardPass", "County"} + numbered("MyDbField", 1, 5)};
        l << Added {"3.8", "S_GoodsLib", {"LastSaleDate"}};
        l << Added {"3.9", "S_CustomInfo", {"CUSTOMNATION", "CUSTOMREGION"}};
        l << Added {"3.9", "S_GoodsLib", {"GOODSPY"}};
        l << Added {
            "3.9", "S_SaleMaster", {"RECIEVEMONEY", "NOTRECIEVEMONEY", "RECIEVEFLAG", "CONTRACTNO", "SELFDEF1"}};
        l << Added {"3.9", "S_RECIEVELIST", {}};
        l << Added {"4.0", "S_GoodsType", {"PARENTID"}};
        l << Added {"4.0", "S_User", {"GETMAXREC"}};
        l << Added {"4.0", "S_MONEYLOG2", {}};
        l << Added {"4.0", "S_BUYPAYLIST", {}};
        l << Added {"4.0", "S_BuyMaster", {"NOTPAY", "PAYMONEY"}};
        l << Added {"4.1", "S_AUTOCLASSSETUP", {}};
        l << Added {"4.1", "S_GOODSSPLITSETUP", {}};
        return l;
    }();
    return list;
}

// Replaces a database already in the folder. `error` is written only on failure and must not be
// null.
bool makeDatabaseAt(const AppFolder& folder, const QString& version, Undone undone, QString* error)
{
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    // QFile::copy does not overwrite, so a file left from an earlier call has to go first.
    QFile::remove(mdb);
    if (!QFile::copy(AppFolder::shippedFolder() + QStringLiteral("DudizURE.emp"), mdb)) {
        *error = QStringLiteral("cannot copy the shipped database");
        return false;
    }
    // The copy takes over the permissions of its source; a read-only shipped file would otherwise
    // leave a copy that downgrade cannot write to.
    QFile(mdb).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return downgrade(mdb, version, undone, error);
}

bool downgrade(const QString& mdb, const QString& version, Undone undone, QString* error)
{
    Side side(mdb);
    QStringList script;
    {
        // Indexes that SQLite makes itself for primary keys and unique constraints have no SQL
        // text and cannot be dropped, hence the condition. The others go first in the script,
        // because SQLite refuses to drop a column that an index uses. The block ends the query
        // before the script changes the schema.
        QSqlQuery q = Db::query(
            side.db(), QStringLiteral("select name from sqlite_master where type = 'index' and sql is not null"));
        while (q.next())
            script << QStringLiteral("DROP INDEX %1;").arg(q.value(0).toString());
    }
    // These two columns are not in addedBySteps(), so they are dropped here whatever the version.
    script << QStringLiteral("ALTER TABLE S_CustomInfo DROP COLUMN NAMEPY;")
           << QStringLiteral("ALTER TABLE S_CustomInfo DROP COLUMN COMPANYPY;");
    // Later steps first, so that a table goes before its columns are looked at.
    for (auto it = addedBySteps().crbegin(); it != addedBySteps().crend(); ++it) {
        // Versions compare as text, which orders them rightly as long as each part has one digit.
        // For "3.7" the entries of 3.8 to 4.1 are undone, and those of 3.7 and before stay.
        if (it->step <= version)
            continue;
        // For "3.5", S_MoneyLog goes as a whole, while S_SaleSlave only loses srefDef1 to srefDef3
        // and sintDef1 to sintDef3.
        if (it->columns.isEmpty())
            script << QStringLiteral("DROP TABLE %1;").arg(it->table);
        else
            for (const QString& column : it->columns)
                script << QStringLiteral("ALTER TABLE %1 DROP COLUMN %2;").arg(it->table, column);
    }
    if (undone.denyFlags) {
        for (const QString& column : numbered(QStringLiteral("L"), 1, 30))
            script << QStringLiteral("ALTER TABLE S_User DROP COLUMN %1;").arg(column);
    }
    if (undone.callRecords) {
        for (const QString& column : numbered(QStringLiteral("userDefField"), 6, 10))
            script << QStringLiteral("ALTER TABLE S_TelRecord DROP COLUMN %1;").arg(column);
    }
    // The marks must agree with what was taken away: NULL for a change left undone, 'yes' for one
    // kept. With only denyFlags set, fields 2, 3 and 5 become 'yes', NULL and 'yes'. Field 4 is
    // NULL in every case.
    script << QStringLiteral("UPDATE S_DBInfo SET DBVersion = '%1', UserDefField2 = %2, UserDefField3 = %3, "
                             "UserDefField4 = NULL, UserDefField5 = %4;")
                  .arg(version, undone.quantities ? "NULL" : "'yes'", undone.denyFlags ? "NULL" : "'yes'",
                      undone.callRecords ? "NULL" : "'yes'");
    if (undone.quantities && version >= QLatin1String("3.2")) {
        // Whole-number quantities as the tables had them before the change; only the declarations differ.
        script << QStringLiteral("PRAGMA writable_schema = ON;");
        // ALTER TABLE in SQLite cannot change a column's declared type, so the stored CREATE TABLE
        // text is edited, which needs writable_schema. The match is on exact text, with the same
        // case and one space before REAL; a table without such a column keeps its text.
        for (const char* column : {"SaleSlaveAmount", "BuySlaveAmount", "SaleAmount", "GoodsStock", "riskyStock"})
            script << QStringLiteral("UPDATE sqlite_master SET sql = replace(sql, '%1 REAL', '%1 INTEGER') "
                                     "WHERE type = 'table';")
                          .arg(QLatin1String(column));
        script << QStringLiteral("PRAGMA writable_schema = OFF;");
    }
    // A file that could not be opened ends here too: run() is then false without running anything.
    if (!side.run(script.join(QLatin1Char('\n')))) {
        *error = side.error();
        return false;
    }
    return true;
}

bool makeBaseDatabase(const AppFolder& folder, QString* error)
{
    const QString mdb = folder.file(QStringLiteral("DudizURE.mdb"));
    // The schema script must meet an empty database, not the tables of an earlier fixture.
    QFile::remove(mdb);
    Side side(mdb, Db::OpenMode::Create);
    if (!side.run(readText(AppFolder::sourceFolder() + QStringLiteral("tests/core/fixtures/schema-3.0.sql")))) {
        *error = side.error();
        return false;
    }
    return true;
}

// `undone` has no effect for "3.0", which is built from the schema script and not by taking
// changes away.
bool makeFixture(const AppFolder& folder, const QString& version, Undone undone, QString* error)
{
    return version == QLatin1String("3.0") ? makeBaseDatabase(folder, error)
                                           : makeDatabaseAt(folder, version, undone, error);
}

} // namespace OldDatabase
