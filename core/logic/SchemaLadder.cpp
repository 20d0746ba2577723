#include "core/logic/SchemaLadder.h"

#include "core/logic/Money.h"
#include "core/logic/Pinyin.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/MessageService.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QStringList addColumns(const char* table, const QStringList& definitions)
{
    QStringList statements;
    for (const QString& definition : definitions)
        statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(QLatin1String(table), definition);
    return statements;
}

// "Name TYPE" for a run of numbered columns: numbered("StrDef", 1, 3, "VARCHAR(255) COLLATE NOCASE").
QStringList numbered(const char* prefix, int first, int last, const char* declaration)
{
    QStringList definitions;
    for (int n = first; n <= last; ++n)
        definitions << QStringLiteral("%1%2 %3").arg(QLatin1String(prefix)).arg(n).arg(QLatin1String(declaration));
    return definitions;
}

QString createTable(const char* table, const QStringList& definitions)
{
    return QStringLiteral("CREATE TABLE %1 (\n    %2\n)")
        .arg(QLatin1String(table), definitions.join(QStringLiteral(",\n    ")));
}

const char* const kText255 = "VARCHAR(255) COLLATE NOCASE";
const char* const kText100 = "VARCHAR(100) COLLATE NOCASE";

// The column and constraint definitions of a CREATE TABLE statement, split at the commas outside
// brackets, quotes and comments.
QStringList tableDefinitions(const QString& createSql)
{
    QStringList definitions;
    const int open = createSql.indexOf(QLatin1Char('('));
    const int close = createSql.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close <= open)
        return definitions;
    QString current;
    int depth = 0;
    QChar quote;
    for (int i = open + 1; i < close; ++i) {
        const QChar c = createSql[i];
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < close && createSql[i + 1] == QLatin1Char('-')) {
            while (i < close && createSql[i] != QLatin1Char('\n'))
                ++i;
            current += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < close && createSql[i + 1] == QLatin1Char('*')) {
            const int end = createSql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? close : end + 1;
            current += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth == 0) {
            definitions << current.simplified();
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        definitions << current.simplified();
    return definitions;
}

// The column a definition names, unquoted; empty for a table constraint.
QString definitionColumn(const QString& definition)
{
    static const QRegularExpression constraint(
        QStringLiteral("^(CONSTRAINT|PRIMARY|UNIQUE|CHECK|FOREIGN)\\b"), QRegularExpression::CaseInsensitiveOption);
    if (constraint.match(definition).hasMatch())
        return {};
    static const QRegularExpression name(QStringLiteral(R"re(^(?:"((?:[^"]|"")*)"|\[([^\]]*)\]|`([^`]*)`|(\S+)))re"));
    const auto m = name.match(definition);
    if (!m.hasMatch())
        return {};
    if (m.hasCaptured(1))
        return m.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    for (int group = 2; group <= 4; ++group) {
        if (m.hasCaptured(group))
            return m.captured(group);
    }
    return {};
}

bool sameDefinition(const QString& a, const QString& b)
{
    return a.simplified().compare(b.simplified(), Qt::CaseInsensitive) == 0;
}

struct IndexStatement
{
    QString name;
    QString table;
    QStringList columns;
    QString sql;
    bool unique = false;
};

// The columns an index term reads: a column's name, or every name in an expression that is not a function's,
// a collation's or a key word.
QStringList termColumns(const QString& term)
{
    static const QRegularExpression plain(
        QStringLiteral(R"(^(\w+)(\s+(COLLATE|ASC|DESC)\b.*)?$)"), QRegularExpression::CaseInsensitiveOption);
    const auto m = plain.match(term.trimmed());
    if (m.hasMatch())
        return {m.captured(1)};
    static const QSet<QString> keyWords = {QStringLiteral("COLLATE"), QStringLiteral("ASC"), QStringLiteral("DESC"),
        QStringLiteral("AND"), QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("NULL"),
        QStringLiteral("IS"), QStringLiteral("IN"), QStringLiteral("LIKE"), QStringLiteral("CASE"),
        QStringLiteral("WHEN"), QStringLiteral("THEN"), QStringLiteral("ELSE"), QStringLiteral("END"),
        QStringLiteral("CAST"), QStringLiteral("AS")};
    static const QRegularExpression word(QStringLiteral(R"('(?:[^']|'')*'|([A-Za-z_]\w*)(\s*\()?)"));
    QStringList columns;
    bool collation = false;
    for (auto it = word.globalMatch(term); it.hasNext();) {
        const auto w = it.next();
        const QString name = w.captured(1);
        // A quoted text, a function's name or the name after COLLATE is no column.
        if (name.isEmpty() || w.hasCaptured(2) || std::exchange(collation, false))
            continue;
        if (name.compare(QLatin1String("COLLATE"), Qt::CaseInsensitive) == 0)
            collation = true;
        else if (!keyWords.contains(name.toUpper()) && !columns.contains(name, Qt::CaseInsensitive))
            columns << name;
    }
    return columns;
}

// The index statements of the shipped schema: the one list that new and upgraded databases share.
const QList<IndexStatement>& schemaIndexes()
{
    static const QList<IndexStatement> indexes = [] {
        QList<IndexStatement> list;
        QFile file(QStringLiteral(":/schema/schema.sql"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the shipped schema is not built into the program");
        const QString schema = QString::fromUtf8(file.readAll());
        static const QRegularExpression head(
            QStringLiteral(R"(CREATE\s+(UNIQUE\s+)?INDEX\s+(?:IF\s+NOT\s+EXISTS\s+)?(\w+)\s+ON\s+(\w+)\s*\()"),
            QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression where(
            QStringLiteral(R"(\s+WHERE\s+[^;]+)"), QRegularExpression::CaseInsensitiveOption);
        for (auto it = head.globalMatch(schema); it.hasNext();) {
            const auto m = it.next();
            // The term list ends at its own closing parenthesis: an expression term holds parentheses of its own.
            int depth = 1;
            QChar quote;
            qsizetype close = m.capturedEnd(0);
            for (; close < schema.size() && depth > 0; ++close) {
                const QChar c = schema[close];
                if (!quote.isNull())
                    quote = c == quote ? QChar() : quote;
                else if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                    quote = c;
                else if (c == QLatin1Char('('))
                    ++depth;
                else if (c == QLatin1Char(')'))
                    --depth;
            }
            if (depth > 0)
                qFatal("the shipped schema has an index without the end of its terms: %s", qPrintable(m.captured(2)));
            const QString terms = schema.mid(m.capturedEnd(0), close - 1 - m.capturedEnd(0)).simplified();
            const auto condition = where.match(
                schema, close, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            IndexStatement index;
            index.name = m.captured(2);
            index.table = m.captured(3);
            index.unique = m.hasCaptured(1);
            for (const QString& term : tableDefinitions(QLatin1Char('(') + terms + QLatin1Char(')'))) {
                for (const QString& column : termColumns(term)) {
                    if (!index.columns.contains(column, Qt::CaseInsensitive))
                        index.columns << column;
                }
            }
            // A partial index keeps its WHERE clause.
            index.sql
                = QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)%5")
                      .arg(m.hasCaptured(1) ? QStringLiteral("UNIQUE ") : QString(), index.name, index.table, terms,
                          condition.hasMatch() ? QLatin1Char(' ') + condition.captured(0).simplified() : QString());
            list << index;
        }
        return list;
    }();
    return indexes;
}

const QString kNamePyIndex = QStringLiteral("IX_CustomInfo_NAMEPY");

struct TableStatement
{
    QString name;
    QString sql;
    QStringList definitions;
    QStringList columns; // the column of each definition in lower case; empty for a table constraint
};

// The CREATE TABLE statements of the shipped schema, with their column definitions.
const QList<TableStatement>& schemaTables()
{
    static const QList<TableStatement> tables = [] {
        QList<TableStatement> list;
        QFile file(QStringLiteral(":/schema/schema.sql"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("the shipped schema is not built into the program");
        const QString schema = QString::fromUtf8(file.readAll());
        static const QRegularExpression re(QStringLiteral(R"(CREATE\s+TABLE\s+(\w+)\s*\((.*?)\n\);)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        for (auto it = re.globalMatch(schema); it.hasNext();) {
            const auto m = it.next();
            TableStatement table;
            table.name = m.captured(1);
            table.sql = m.captured(0).chopped(1);
            table.definitions = tableDefinitions(table.sql);
            for (const QString& definition : table.definitions)
                table.columns << definitionColumn(definition).toLower();
            list << table;
        }
        return list;
    }();
    return tables;
}

} // namespace

/** The tables of a file with their columns, and its indexes, read at once: a start checks hundreds of columns. */
class FileSchema
{
public:
    explicit FileSchema(const QSqlDatabase& db)
    {
        QSqlQuery q = Db::query(db,
            QStringLiteral("select m.name, p.name from sqlite_master m "
                           "left join pragma_table_info(m.name) p where m.type = 'table'"));
        while (q.next())
            m_columns[q.value(0).toString().toLower()].insert(q.value(1).toString().toLower());
        QSqlQuery indexes = Db::query(db, QStringLiteral("select name from sqlite_master where type = 'index'"));
        while (indexes.next())
            m_indexes.insert(indexes.value(0).toString());
    }
    bool hasTable(const QString& table) const { return m_columns.contains(table.toLower()); }
    bool hasColumn(const QString& table, const QString& column) const
    {
        const auto it = m_columns.constFind(table.toLower());
        return it != m_columns.constEnd() && it->contains(column.toLower());
    }
    bool hasIndex(const QString& name) const { return m_indexes.contains(name); }
    /// The table's columns in lower case; null for a table the file lacks.
    const QSet<QString>* columnsOf(const QString& table) const
    {
        const auto it = m_columns.constFind(table.toLower());
        return it == m_columns.constEnd() ? nullptr : &*it;
    }

private:
    QHash<QString, QSet<QString>> m_columns;
    QSet<QString> m_indexes;
};

SchemaLadder::SchemaLadder(const QSqlDatabase& db, const QString& applicationPath)
    : m_db(db)
    , m_applicationPath(applicationPath)
{ }

const QStringList& SchemaLadder::knownVersions()
{
    static const QStringList versions
        = {QStringLiteral("3.0"), QStringLiteral("3.1"), QStringLiteral("3.2"), QStringLiteral("3.3"),
            QStringLiteral("3.4"), QStringLiteral("3.5"), QStringLiteral("3.6"), QStringLiteral("3.7"),
            QStringLiteral("3.8"), QStringLiteral("3.9"), QStringLiteral("4.0"), QStringLiteral("4.1")};
    return versions;
}

void SchemaLadder::readShippedSchema()
{
    schemaTables();
    schemaIndexes();
}

QStringList SchemaLadder::indexStatements()
{
    QStringList statements;
    for (const IndexStatement& index : schemaIndexes())
        statements << index.sql;
    return statements;
}

// ---------------------------------------------------------------------------------------------------------------
// Running steps

QString SchemaLadder::readVersion() const
{
    return Db::scalar(m_db, QStringLiteral("select DBVersion from s_DBInfo")).toString();
}

QString SchemaLadder::readMark(const char* column) const
{
    return Db::scalar(m_db, QStringLiteral("select %1 from s_DBInfo").arg(QLatin1String(column))).toString();
}

bool SchemaLadder::inTransaction(const Failure& onFailure, const Work& work)
{
    Failure failure = onFailure;
    Db::Transaction transaction(m_db);
    bool ok = transaction.isActive();
    if (!ok)
        failure.error = transaction.error();
    ok = ok && work(failure);
    if (ok && !transaction.commit()) {
        failure = onFailure;
        failure.error = transaction.error();
        ok = false;
    }
    if (ok)
        return true;
    transaction.rollback();
    if (failure.report == Report::Silent)
        return false;
    const QString shown
        = failure.report == Report::ErrorWithText ? failure.message + kCrLf + failure.error : failure.message;
    if (failure.report == Report::InfoAlone)
        Msg::info(shown);
    else
        Msg::error(shown);
    return false;
}

bool SchemaLadder::exec(const QString& sql, Failure& failure, const QVariantList& values)
{
    return Db::exec(m_db, sql, values, &failure.error);
}

bool SchemaLadder::execAll(const QStringList& statements, Failure& failure)
{
    for (const QString& sql : statements) {
        if (!exec(sql, failure))
            return false;
    }
    return true;
}

bool SchemaLadder::setVersion(const QString& version, Failure& failure)
{
    return exec(QStringLiteral("update s_DBInfo set DBVersion = ?"), failure, {version});
}

void SchemaLadder::report(const QString& what, qint64 done, qint64 total) const
{
    if (m_progress)
        m_progress(what, done, total);
}

void SchemaLadder::reportStep(const QString& from, const QString& to)
{
    m_stepText = text("正在升级数据库（%1 → %2），请稍候...").arg(from, to);
    report(m_stepText);
}

void SchemaLadder::reportRows(qint64 done, qint64 total) const
{
    if (done % 1000 == 0)
        report(m_stepText, done, total);
}

bool SchemaLadder::ensureIndex(const QString& name, Failure& failure)
{
    for (const IndexStatement& index : schemaIndexes()) {
        if (index.name == name)
            return exec(index.sql, failure);
    }
    return true;
}

void SchemaLadder::deleteAppFile(const QString& name) const
{
    const QString file = m_applicationPath + name;
    if (QFile::exists(file))
        QFile::remove(file);
}

bool SchemaLadder::runStatementsStep(
    const QString& target, const QString& message, const QStringList& statements, Report report)
{
    return inTransaction({message, {}, report},
        [&](Failure& failure) { return execAll(statements, failure) && setVersion(target, failure); });
}

bool SchemaLadder::checkVersion()
{
    m_usable = false;
    bool hasRow = false;
    QString version;
    {
        QSqlQuery q = Db::query(m_db, QStringLiteral("select DBVersion, UserDefField3 from s_DBInfo"));
        if (q.isActive() && q.next()) {
            hasRow = true;
            version = q.value(0).toString();
            m_denyFlagsMark = q.value(1).toString();
        }
    }
    if (!hasRow) {
        Msg::error(text("数据库中没有版本信息，数据库未升级，也未作任何更改。"));
        return false;
    }
    if (!knownVersions().contains(version)) {
        static const QRegularExpression number(QStringLiteral(R"(^(\d+)\.(\d+)$)"));
        const auto m = number.match(version);
        const bool newer = m.hasMatch() && std::pair(m.captured(1).toInt(), m.captured(2).toInt()) > std::pair(4, 1);
        if (newer)
            Msg::error(text("数据库的版本是%1，比本程序所用的版本%2新。\r\n数据库未升级，也未作任何更改；"
                            "请用新版本的程序打开它。")
                           .arg(version, TDM_ADOConn::kCurrentVersion));
        else
            Msg::error(text("无法识别数据库的版本“%1”。\r\n数据库未升级，也未作任何更改。").arg(version));
        return false;
    }
    m_usable = true;
    return true;
}

void SchemaLadder::runEarlySteps()
{
    if (!m_usable)
        return;
    if (readVersion() == QLatin1String("3.0")) {
        reportStep(QStringLiteral("3.0"), QStringLiteral("3.1"));
        step30to31();
    }
    if (readVersion() == QLatin1String("3.1")) {
        reportStep(QStringLiteral("3.1"), QStringLiteral("3.2"));
        step31to32();
    }
}

void SchemaLadder::runColumnChanges()
{
    if (!m_usable)
        return;
    if (m_denyFlagsMark.isEmpty())
        changeDenyFlags();
    if (readMark("UserDefField2") != QLatin1String("yes")) {
        report(text("正在升级数据库（进销存的数量字段），请稍候..."));
        changeQuantities();
    }
    changeDiscountColumn();
    if (readMark("UserDefField5") != QLatin1String("yes"))
        changeCallRecords();
}

void SchemaLadder::runLadder()
{
    if (!m_usable)
        return;
    const std::pair<const char*, bool (SchemaLadder::*)()> steps[] = {
        {"3.2", &SchemaLadder::step32to33},
        {"3.3", &SchemaLadder::step33to34},
        {"3.4", &SchemaLadder::step34to35},
        {"3.5", &SchemaLadder::step35to36},
        {"3.6", &SchemaLadder::step36to37},
        {"3.7", &SchemaLadder::step37to38},
        {"3.8", &SchemaLadder::step38to39},
        {"3.9", &SchemaLadder::step39to40},
        {"4.0", &SchemaLadder::step40to41},
    };
    for (const auto& [start, step] : steps) {
        const QString from = QLatin1String(start);
        if (readVersion() != from)
            continue;
        const QStringList& versions = knownVersions();
        reportStep(from, versions.value(versions.indexOf(from) + 1));
        (this->*step)();
    }
    if (readVersion() != TDM_ADOConn::kCurrentVersion)
        return;
    if (readMark("UserDefField4") != QLatin1String("yes"))
        fillSearchInitials();
    // The file's schema is read once, and again only when statements changed it.
    FileSchema file(m_db);
    // Only on a file whose ladder is complete: a failed fill is retried with its own columns.
    if (readMark("UserDefField4") == QLatin1String("yes") && completeSchema(file))
        file = FileSchema(m_db);
    createIndexes(file);
}

// ---------------------------------------------------------------------------------------------------------------
// Changing a column's declaration

bool SchemaLadder::alterColumns(
    const QSqlDatabase& db, const QString& table, const QList<ColumnChange>& changes, QString* error)
{
    QString name;
    QString createSql;
    {
        QSqlQuery q = Db::query(db,
            QStringLiteral("select name, sql from sqlite_master where type = 'table' and name = ? collate nocase"),
            {table}, error);
        if (!q.isActive())
            return false;
        if (!q.next()) {
            if (error)
                *error = QStringLiteral("数据库中没有表 %1").arg(table);
            return false;
        }
        name = q.value(0).toString();
        createSql = q.value(1).toString();
    }

    QStringList definitions = tableDefinitions(createSql);
    QStringList columns;
    QStringList reads;
    for (const QString& definition : definitions) {
        const QString column = definitionColumn(definition);
        if (!column.isEmpty()) {
            columns << Db::quotedName(column);
            reads << Db::quotedName(column);
        }
    }
    bool changed = false;
    for (const ColumnChange& change : changes) {
        bool found = false;
        for (int i = 0; i < definitions.size(); ++i) {
            const QString column = definitionColumn(definitions[i]);
            if (column.compare(change.column, Qt::CaseInsensitive) != 0)
                continue;
            found = true;
            const QString definition = column + QLatin1Char(' ') + change.declaration;
            if (!sameDefinition(definitions[i], definition)) {
                definitions[i] = definition;
                changed = true;
                if (!change.convert.isEmpty())
                    reads[columns.indexOf(Db::quotedName(column))] = change.convert;
            }
        }
        if (!found) {
            if (error)
                *error = QStringLiteral("表 %1 中没有列 %2").arg(table, change.column);
            return false;
        }
    }
    if (!changed)
        return true;

    // The table made anew with the rows copied over (SQLite changes no declaration in place).
    QStringList indexes;
    {
        QSqlQuery q = Db::query(db,
            QStringLiteral("select sql from sqlite_master where type = 'index' and tbl_name = ? and sql is not null"),
            {name}, error);
        if (!q.isActive())
            return false;
        while (q.next())
            indexes << q.value(0).toString();
    }
    const QVariant sequence = Db::tableExists(db, QStringLiteral("sqlite_sequence"))
        ? Db::scalar(db, QStringLiteral("select seq from sqlite_sequence where name = ?"), {name})
        : QVariant();
    const QString rebuilt = name + QStringLiteral("__rebuilt");
    QStringList statements = {
        QStringLiteral("DROP TABLE IF EXISTS %1").arg(Db::quotedName(rebuilt)),
        QStringLiteral("CREATE TABLE %1 (\n    %2\n)")
            .arg(Db::quotedName(rebuilt), definitions.join(QStringLiteral(",\n    "))),
        QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4")
            .arg(Db::quotedName(rebuilt), columns.join(QStringLiteral(", ")), reads.join(QStringLiteral(", ")),
                Db::quotedName(name)),
        QStringLiteral("DROP TABLE %1").arg(Db::quotedName(name)),
        QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Db::quotedName(rebuilt), Db::quotedName(name)),
    };
    statements << indexes;
    for (const QString& sql : statements) {
        if (!Db::exec(db, sql, {}, error))
            return false;
    }
    // Keys handed out before stay used: the counter goes on from where it was.
    if (sequence.isValid() && !sequence.isNull()) {
        if (!Db::exec(db, QStringLiteral("delete from sqlite_sequence where name = ?"), {name}, error)
            || !Db::exec(
                db, QStringLiteral("insert into sqlite_sequence (name, seq) values (?, ?)"), {name, sequence}, error))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The early steps and the one-off column changes

bool SchemaLadder::step30to31()
{
    return inTransaction({text("客户资料备注字段仍旧为100字节。"), {}, Report::ErrorAlone}, [&](Failure& failure) {
        return setVersion(QStringLiteral("3.1"), failure)
            && alterColumns(m_db, QStringLiteral("s_CustomInfo"),
                {{QStringLiteral("CustomMemo"), QStringLiteral("TEXT COLLATE NOCASE"), {}}}, &failure.error)
            && alterColumns(m_db, QStringLiteral("s_CustomSale"),
                {{QStringLiteral("Remark"), QStringLiteral("TEXT COLLATE NOCASE"), {}}}, &failure.error);
    });
}

bool SchemaLadder::step31to32()
{
    QStringList statements = {
        createTable("S_GoodsLib",
            QStringList {"GoodsLibId INTEGER PRIMARY KEY AUTOINCREMENT", "GoodsTypeId INTEGER NOT NULL",
                "GoodsNo VARCHAR(40) COLLATE NOCASE", "GoodsName VARCHAR(255) COLLATE NOCASE",
                "GoodsBar VARCHAR(100) COLLATE NOCASE", "GoodsUnit VARCHAR(10) COLLATE NOCASE", "GoodsPrice REAL",
                "GoodsStock INTEGER", "BuyNowPrice REAL", "LastPrice REAL", "SaleAmount INTEGER",
                "BeginUpDate DATETIME", "GoodsPoint REAL", "DaySale REAL", "WeekSale REAL", "MonthSale REAL",
                "riskyStock INTEGER", "GoodsRemark VARCHAR(255) COLLATE NOCASE", "GoodsPic VARCHAR(255) COLLATE NOCASE"}
                + numbered("StrDef", 1, 4, kText100) + numbered("IntDef", 1, 3, "INTEGER")
                + QStringList {"RealDef1 REAL"}),
        createTable("S_GoodsType",
            {"GoodsTypeId INTEGER PRIMARY KEY AUTOINCREMENT", "TypeNo VARCHAR(20) COLLATE NOCASE",
                "TypeName VARCHAR(20) COLLATE NOCASE", "TypeRemark VARCHAR(255) COLLATE NOCASE"}),
        createTable("S_GoodsProvider",
            QStringList {"GProviderID INTEGER PRIMARY KEY AUTOINCREMENT", "GProviderNo VARCHAR(20) COLLATE NOCASE",
                "GProviderName VARCHAR(200) COLLATE NOCASE", "GProviderAdd VARCHAR(255) COLLATE NOCASE",
                "GWhatSale VARCHAR(255) COLLATE NOCASE", "GProviderLink VARCHAR(100) COLLATE NOCASE",
                "GTel VARCHAR(200) COLLATE NOCASE", "GMobileNo VARCHAR(100) COLLATE NOCASE",
                "GFax VARCHAR(200) COLLATE NOCASE", "GEmail VARCHAR(255) COLLATE NOCASE",
                "GWeb VARCHAR(255) COLLATE NOCASE", "GOpenBank VARCHAR(255) COLLATE NOCASE",
                "GBankID VARCHAR(255) COLLATE NOCASE", "GRateID VARCHAR(255) COLLATE NOCASE",
                "GbankName VARCHAR(255) COLLATE NOCASE", "GbankCard VARCHAR(255) COLLATE NOCASE",
                "GRemark TEXT COLLATE NOCASE"}
                + numbered("StrDef", 1, 8, kText100)),
        createTable("S_BuyMaster",
            QStringList {"BuyMasterID INTEGER PRIMARY KEY AUTOINCREMENT", "BuyNo VARCHAR(20) COLLATE NOCASE NOT NULL",
                "BuyDate DATETIME", "BuyMoney REAL", "GProviderID INTEGER", "BuySubject VARCHAR(255) COLLATE NOCASE",
                "BuyRemark VARCHAR(255) COLLATE NOCASE"}
                + numbered("StrDef", 1, 5, kText100)),
        createTable("S_BuySlave",
            QStringList {"BuySlaveID INTEGER PRIMARY KEY AUTOINCREMENT", "BuyNo VARCHAR(20) COLLATE NOCASE NOT NULL",
                "GoodsLibId INTEGER NOT NULL", "BuySlavePrice REAL", "BuySlaveAmount INTEGER", "BuySlaveDisCount REAL",
                "BuySlaveMoney REAL", "BuySlaveRemark VARCHAR(255) COLLATE NOCASE"}
                + numbered("StrDef", 1, 5, kText100)),
        createTable("S_SaleMaster",
            QStringList {"SaleMasterID INTEGER PRIMARY KEY AUTOINCREMENT", "SaleNo VARCHAR(20) COLLATE NOCASE NOT NULL",
                "SaleDate DATETIME", "SaleMoney REAL", "CustomID INTEGER", "HowPay VARCHAR(100) COLLATE NOCASE",
                "HowSend VARCHAR(100) COLLATE NOCASE", "SendDate DATETIME", "SaleRemark VARCHAR(255) COLLATE NOCASE"}
                + numbered("StrDef", 1, 5, kText100)),
        createTable("S_SaleSlave",
            QStringList {"SaleSlaveID INTEGER PRIMARY KEY AUTOINCREMENT", "SaleNo VARCHAR(20) COLLATE NOCASE NOT NULL",
                "GoodsLibId INTEGER NOT NULL", "SaleSlavePrice REAL", "SaleSlaveAmount INTEGER",
                "SaleSlaveDisCount REAL", "SaleSlaveMoney REAL", "SaleSlavePoint REAL",
                "SaleSlaveRemark VARCHAR(255) COLLATE NOCASE"}
                + numbered("StrDef", 1, 5, kText100)),
        createTable("S_NotesType",
            {"NotesTypeId INTEGER PRIMARY KEY AUTOINCREMENT", "NotesTypeName VARCHAR(100) COLLATE NOCASE"}),
        createTable("S_NotesDes",
            {"NotesDesId INTEGER PRIMARY KEY AUTOINCREMENT", "NotesTypeId INTEGER", "NotesDate DATETIME",
                "NotesSubject VARCHAR(255) COLLATE NOCASE", "NotesDes TEXT COLLATE NOCASE"}),
    };
    statements << addColumns("S_CustomInfo",
        QStringList {"totalPoint REAL", "NowPoint REAL", "realDef1 REAL", "realDef2 REAL", "intDef INTEGER"}
            + numbered("StrDef", 1, 3, kText255));
    statements << addColumns("S_CompanyName",
        QStringList {"CompanyAddress VARCHAR(255) COLLATE NOCASE", "CompanyTel VARCHAR(255) COLLATE NOCASE",
            "CompanyFax VARCHAR(255) COLLATE NOCASE"}
            + numbered("StrDef", 1, 3, kText255));
    return runStatementsStep(QStringLiteral("3.2"), text("升级数据库出错。"), statements);
}

void SchemaLadder::changeDenyFlags()
{
    QStringList statements = addColumns("S_User", numbered("L", 1, 30, "BOOLEAN DEFAULT 0"));
    statements << QStringLiteral("update s_DBInfo set UserDefField3 = 'yes'");
    inTransaction({text("升级数据库出错。"), {}, Report::ErrorWithText},
        [&](Failure& failure) { return execAll(statements, failure); });
}

void SchemaLadder::changeQuantities()
{
    const auto real = [](const char* column) {
        return ColumnChange {QLatin1String(column), QStringLiteral("REAL"), {}};
    };
    inTransaction({text("进销存的数量字段仍旧为整型。"), {}, Report::InfoAlone}, [&](Failure& failure) {
        return exec(QStringLiteral("update s_DBInfo set UserDefField2 = 'yes'"), failure)
            && alterColumns(m_db, QStringLiteral("s_SaleSlave"), {real("SaleSlaveAmount")}, &failure.error)
            && alterColumns(m_db, QStringLiteral("s_BuySlave"), {real("BuySlaveAmount")}, &failure.error)
            && alterColumns(m_db, QStringLiteral("s_goodsLib"),
                {real("SaleAmount"), real("GoodsStock"), real("riskyStock")}, &failure.error);
    });
}

void SchemaLadder::changeDiscountColumn()
{
    // Only a text column turns into a whole number, and only when every row holds a number or nothing.
    const QString type = Db::scalar(m_db,
        QStringLiteral(
            "select type from pragma_table_info('S_CustomSale') where name = 'DisCountMoney' collate nocase"))
                             .toString()
                             .toUpper();
    if (!(type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("TEXT"))
            || type.contains(QLatin1String("CLOB"))))
        return;
    const int convertible = Db::scalar(m_db,
        QStringLiteral("select count(*) from S_CustomSale where isNumeric(DisCountMoney) or len(DisCountMoney) = 0 "
                       "or DisCountMoney is null"))
                                .toInt();
    const int all = Db::scalar(m_db, QStringLiteral("select count(*) from S_CustomSale")).toInt();
    if (convertible != all)
        return;
    inTransaction({{}, {}, Report::Silent}, [&](Failure& failure) {
        return alterColumns(m_db, QStringLiteral("S_CustomSale"),
            {{QStringLiteral("DisCountMoney"), QStringLiteral("INTEGER"),
                QStringLiteral("CASE WHEN DisCountMoney IS NULL OR len(DisCountMoney) = 0 THEN NULL "
                               "ELSE clng(DisCountMoney) END")}},
            &failure.error);
    });
}

void SchemaLadder::changeCallRecords()
{
    QStringList statements
        = addColumns("S_TelRecord", numbered("userDefField", 6, 9, kText255) + QStringList {"userDefField10 DATETIME"});
    statements << QStringLiteral("update s_DBInfo set UserDefField5 = 'yes'");
    inTransaction({text("升级数据库出错。"), {}, Report::ErrorWithText},
        [&](Failure& failure) { return execAll(statements, failure); });
}

// ---------------------------------------------------------------------------------------------------------------
// The ladder

bool SchemaLadder::step32to33()
{
    QStringList statements = {
        createTable("S_PayoutType",
            QStringList {"PayoutTypeId INTEGER PRIMARY KEY AUTOINCREMENT", "PayoutNo VARCHAR(10) COLLATE NOCASE",
                "PayoutName VARCHAR(100) COLLATE NOCASE", "PayoutMoney REAL",
                "PayoutTypeMemo VARCHAR(255) COLLATE NOCASE"}
                + numbered("userDefField", 1, 5, kText255)),
        createTable("S_PayoutList",
            QStringList {"PayoutListID INTEGER PRIMARY KEY AUTOINCREMENT", "PayoutDate DATETIME",
                "PayoutName VARCHAR(100) COLLATE NOCASE", "PayoutMoney REAL",
                "PayoutListMemo VARCHAR(255) COLLATE NOCASE", "SaleNo VARCHAR(20) COLLATE NOCASE"}
                + numbered("userDefField", 1, 5, kText255)),
        createTable("S_IncomeList",
            QStringList {"IncomeListId INTEGER PRIMARY KEY AUTOINCREMENT", "IncomeDate DATETIME",
                "IncomeName VARCHAR(100) COLLATE NOCASE", "IncomeMoney REAL",
                "IncomeListMemo VARCHAR(255) COLLATE NOCASE"}
                + numbered("userDefField", 1, 5, kText255)),
        createTable("S_TempMonth", {"TempMonthId VARCHAR(10) COLLATE NOCASE NOT NULL PRIMARY KEY"}),
        createTable("Resources",
            QStringList {"ResourceID INTEGER NOT NULL PRIMARY KEY", "Description VARCHAR(255) COLLATE NOCASE",
                "Notes TEXT COLLATE NOCASE", "ImageIndex SMALLINT", "ResourceActive BOOLEAN DEFAULT 0"}
                + numbered("UserField", 0, 9, kText100)),
        createTable("RecordIDS", {"ResourceID INTEGER", "EventID INTEGER", "TaskID INTEGER", "ContactID INTEGER"}),
        createTable("Events",
            QStringList {"RecordID INTEGER NOT NULL PRIMARY KEY", "StartTime DATETIME", "EndTime DATETIME",
                "ResourceID INTEGER", "Description VARCHAR(255) COLLATE NOCASE", "Notes TEXT COLLATE NOCASE",
                "Category INTEGER", "AllDayEvent BOOLEAN DEFAULT 0", "DingPath VARCHAR(255) COLLATE NOCASE",
                "AlarmSet BOOLEAN DEFAULT 0", "AlarmAdvance INTEGER", "AlarmAdvanceType INTEGER", "SnoozeTime DATETIME",
                "RepeatCode INTEGER", "RepeatRangeEnd DATETIME", "CustomInterval INTEGER"}
                + numbered("UserField", 0, 9, kText100)),
        createTable("S_MyField",
            QStringList {"MyFieldID INTEGER PRIMARY KEY AUTOINCREMENT", "MyFieldName VARCHAR(20) COLLATE NOCASE",
                "MyFieldDefault VARCHAR(100) COLLATE NOCASE", "MyFieldShow VARCHAR(100) COLLATE NOCASE",
                "IsShow BOOLEAN DEFAULT 0"}
                + numbered("userDefField", 1, 3, kText255)),
    };
    statements << addColumns("S_CustomInfo", numbered("MyField", 1, 12, kText255));

    // The rows the calendar and the customer card need go in with the tables, so that they are never missing.
    const bool ok = inTransaction({text("升级数据库出错33。"), {}, Report::ErrorWithText}, [&](Failure& failure) {
        if (!execAll(statements, failure) || !setVersion(QStringLiteral("3.3"), failure))
            return false;
        if (!exec(QStringLiteral("insert into Resources (ResourceID, Description) values (1, 'Admin')"), failure)) {
            failure.message = text("添加资源出错:v3.3。");
            return false;
        }
        for (int n = 1; n <= 9; ++n) {
            const QString label = text("自定义字段") + QString::number(n);
            if (!exec(QStringLiteral("insert into S_MyField (MyFieldName, MyFieldDefault, MyFieldShow, IsShow) "
                                     "values (?, ?, ?, 1)"),
                    failure, {QStringLiteral("MyField%1").arg(n), label, label})) {
                failure.message = QStringLiteral("Self Errocode:v3.3。");
                return false;
            }
        }
        return true;
    });
    if (ok)
        importOldCalendar();
    deleteAppFile(QStringLiteral("GLCustomInfo.ini"));
    return ok;
}

void SchemaLadder::importOldCalendar()
{
    // The calendar of old releases was a Paradox table; without a Paradox engine its events cannot be read.
    const QDir applicationFolder(m_applicationPath);
    const QStringList dataFolders = applicationFolder.entryList({QStringLiteral("Data")}, QDir::Dirs);
    for (const QString& folder : dataFolders) {
        const QDir data(applicationFolder.filePath(folder));
        const QStringList tables = data.entryList({QStringLiteral("Events.db")}, QDir::Files);
        if (tables.isEmpty())
            continue;
        Msg::warning(text("添加事件出错。") + kCrLf
            + text("旧版本的日程文件“%1”是Paradox格式的表，本程序不能读取，其中的日程没有导入。")
                  .arg(QDir::toNativeSeparators(data.filePath(tables.first()))));
        return;
    }
}

bool SchemaLadder::step33to34()
{
    const QStringList statements = addColumns("S_CustomInfo",
        QStringList {"RemainCount INTEGER", "SupplyMoney REAL", "RemainMoney REAL", "CnBirthYear SMALLINT",
            "CnBirthMonth SMALLINT", "CnBirthDay SMALLINT"}
            + numbered("MyInt", 1, 3, "INTEGER"));
    const bool ok = runStatementsStep(QStringLiteral("3.4"), text("升级数据库出错3.4。"), statements);
    deleteAppFile(QStringLiteral("GLCustomInfo.ini"));
    return ok;
}

bool SchemaLadder::step34to35()
{
    return runStatementsStep(QStringLiteral("3.5"), text("升级数据库出错3.5。"),
        addColumns("Temp_Ready_sms", numbered("StrDef", 1, 3, kText255)));
}

bool SchemaLadder::step35to36()
{
    QStringList statements = {
        createTable("S_MoneyLog",
            QStringList {"MoneyLogId INTEGER PRIMARY KEY AUTOINCREMENT", "LogFlag INTEGER", "LogTime DATETIME",
                "OldMoney REAL", "OldPoint REAL", "OldCounter INTEGER", "NewMoney REAL", "NewPoint REAL",
                "NewCounter INTEGER"}
                + numbered("IntDef", 1, 3, "INTEGER") + numbered("RealDef", 1, 3, "REAL")
                + QStringList {"CustomID INTEGER", "OldEndDate DATETIME", "newEndDate DATETIME", "OldCardType INTEGER",
                    "newCardType INTEGER"}),
    };
    statements << addColumns("S_SaleMaster",
        QStringList {"invoiceDate DATETIME", "DecMoney REAL", "DecCounter INTEGER", "IsDecOK INTEGER", "IncPoint REAL"}
            + numbered("mrefDef", 1, 3, "REAL") + numbered("mintDef", 1, 3, "INTEGER"));
    statements << addColumns("S_SaleSlave", numbered("srefDef", 1, 3, "REAL") + numbered("sintDef", 1, 3, "INTEGER"));
    statements << addColumns("S_CustomInfo",
        QStringList {
            "LastEmailDate DATETIME", "LastSmsDate DATETIME", "LastTraceDate DATETIME", "LastSaleDate DATETIME"}
            + numbered("LastDefDate", 1, 3, "DATETIME"));

    const bool ok = inTransaction({text("升级数据库出错3.6。"), {}, Report::ErrorWithText}, [&](Failure& failure) {
        return execAll(statements, failure) && setVersion(QStringLiteral("3.6"), failure) && fillCostAndProfit(failure);
    });
    deleteAppFile(QStringLiteral("GLCustomInfo.ini"));
    deleteAppFile(QStringLiteral("GLGoodsLib.ini"));
    deleteAppFile(QStringLiteral("BillStyle.ini"));
    return ok;
}

bool SchemaLadder::fillCostAndProfit(Failure& failure)
{
    if (!exec(QStringLiteral("update s_goodsLib set BuyNowPrice = LastPrice where (BuyNowPrice is null or "
                             "BuyNowPrice = 0) and LastPrice <> 0 and LastPrice is not null"),
            failure)) {
        failure.message = text("更新商品库成本单价出错。");
        return false;
    }
    if (!exec(QStringLiteral("update s_saleSlave set srefdef1 = (select g.BuyNowPrice from s_goodsLib g where "
                             "g.GoodsLibId = s_saleSlave.GoodsLibId and g.BuyNowPrice <> 0 limit 1)"),
            failure)) {
        failure.message = text("更新销售明细成本单价出错。");
        failure.report = Report::ErrorAlone;
        return false;
    }

    // Each sale's profit and fees, read first and written afterwards, each sale found by its number in the index.
    if (!ensureIndex(QStringLiteral("IX_SaleMaster_SaleNo"), failure)) {
        failure.message = text("更新销售单利润出错。");
        failure.report = Report::ErrorAlone;
        return false;
    }
    const auto sums = [&](const QString& sql, std::vector<std::pair<QString, double>>& rows) {
        QSqlQuery q = Db::query(m_db, sql, {}, &failure.error);
        if (!q.isActive())
            return false;
        while (q.next())
            rows.emplace_back(q.value(0).toString(), q.value(1).toDouble());
        return true;
    };
    const auto write = [&](const QString& sql, const std::vector<std::pair<QString, double>>& rows) {
        QSqlQuery update(m_db);
        bool ok = update.prepare(sql);
        for (auto row = rows.cbegin(); ok && row != rows.cend(); ++row) {
            reportRows(row - rows.cbegin(), qint64(rows.size()));
            update.addBindValue(SSWR(row->second));
            update.addBindValue(row->first);
            ok = update.exec();
        }
        if (!ok)
            failure.error = Db::errorText(m_db, update.lastError());
        return ok;
    };

    std::vector<std::pair<QString, double>> profits;
    if (!sums(QStringLiteral("select saleNo, sum(saleSlaveMoney - saleSlaveAmount * srefdef1) as ProfitMoney from "
                             "s_saleSlave where srefdef1 <> 0 group by saleNo having sum(saleSlaveMoney - "
                             "saleSlaveAmount * srefdef1) is not null"),
            profits)
        || !write(QStringLiteral("update s_saleMaster set mintdef1 = -1, mrefdef1 = ? where saleNo = ?"), profits)) {
        failure.message = text("更新销售单利润出错。");
        failure.report = Report::ErrorAlone;
        return false;
    }

    std::vector<std::pair<QString, double>> fees;
    if (!sums(QStringLiteral("select saleno, sum(coalesce(payoutmoney, 0)) as sumFee from s_payoutlist where "
                             "len(saleno) > 0 group by saleno"),
            fees)
        || !write(QStringLiteral("update s_saleMaster set mrefdef2 = ? where saleNo = ?"), fees)) {
        failure.message = text("更新销售费用出错。");
        failure.report = Report::ErrorAlone;
        return false;
    }
    return true;
}

bool SchemaLadder::step36to37()
{
    const QStringList statements = addColumns("S_CustomInfo",
        QStringList {"cardPass VARCHAR(100) COLLATE NOCASE", "County VARCHAR(50) COLLATE NOCASE",
            "MyDbField1 VARCHAR(50) COLLATE NOCASE", "MyDbField2 VARCHAR(50) COLLATE NOCASE"}
            + numbered("MyDbField", 3, 5, kText255));
    const bool ok = runStatementsStep(QStringLiteral("3.7"), text("升级数据库出错33。"), statements);
    deleteAppFile(QStringLiteral("GLCustomInfo.ini"));
    return ok;
}

bool SchemaLadder::step37to38()
{
    const bool ok = runStatementsStep(
        QStringLiteral("3.8"), text("升级数据库出错3.8。"), addColumns("S_GoodsLib", {"LastSaleDate DATETIME"}));
    deleteAppFile(QStringLiteral("GLGoodsLib.ini"));
    return ok;
}

bool SchemaLadder::step38to39()
{
    QStringList statements = addColumns(
        "S_CustomInfo", {"CUSTOMNATION VARCHAR(200) COLLATE NOCASE", "CUSTOMREGION VARCHAR(200) COLLATE NOCASE"});
    statements << addColumns("S_GoodsLib", {"GOODSPY VARCHAR(100) COLLATE NOCASE"});
    statements << addColumns("S_SaleMaster",
        {"RECIEVEMONEY DOUBLE", "NOTRECIEVEMONEY DOUBLE", "RECIEVEFLAG SMALLINT",
            "CONTRACTNO VARCHAR(255) COLLATE NOCASE", "SELFDEF1 VARCHAR(255) COLLATE NOCASE"});
    statements << createTable("S_RECIEVELIST",
        {"RECIEVELISTID INTEGER PRIMARY KEY AUTOINCREMENT", "SaleNo VARCHAR(20) COLLATE NOCASE", "RECIEVEDATE DATETIME",
            "RECIEVEMONEY DOUBLE", "RECIEVEMEMO VARCHAR(255) COLLATE NOCASE",
            "RECIEVEDEF1 VARCHAR(255) COLLATE NOCASE"});

    // The data moves run inside the step: when one fails the step is undone and runs again at the next start.
    return inTransaction({text("升级数据库出错3.9。"), {}, Report::ErrorWithText}, [&](Failure& failure) {
        if (!execAll(statements, failure))
            return false;
        deleteAppFile(QStringLiteral("GLGoodsLib.ini"));
        deleteAppFile(QStringLiteral("GLCustomInfo.ini"));
        return setVersion(QStringLiteral("3.9"), failure) && fillGoodsInitials(failure) && moveSaleReceipts(failure);
    });
}

bool SchemaLadder::fillGoodsInitials(Failure& failure)
{
    failure.message = text("PY出错:v3.9。");
    std::vector<std::pair<qint64, QString>> goods;
    {
        QSqlQuery q
            = Db::query(m_db, QStringLiteral("select GoodsLibId, GoodsName from S_GoodsLib"), {}, &failure.error);
        if (!q.isActive())
            return false;
        while (q.next())
            goods.emplace_back(q.value(0).toLongLong(), q.value(1).toString());
    }
    QSqlQuery update(m_db);
    if (!update.prepare(QStringLiteral("update S_GoodsLib set GOODSPY = ? where GoodsLibId = ?"))) {
        failure.error = Db::errorText(m_db, update.lastError());
        return false;
    }
    for (size_t row = 0; row < goods.size(); ++row) {
        const auto& [id, name] = goods[row];
        reportRows(qint64(row), qint64(goods.size()));
        update.addBindValue(transGB2PY(name));
        update.addBindValue(id);
        if (!update.exec()) {
            failure.error = Db::errorText(m_db, update.lastError());
            return false;
        }
    }
    return true;
}

bool SchemaLadder::moveSaleReceipts(Failure& failure)
{
    failure.message = text("更新RecieveList出错3.9。");
    struct Sale
    {
        qint64 id;
        QString saleNo;
        double money;
        QVariant sendDate;
    };
    std::vector<Sale> sales;
    {
        QSqlQuery q = Db::query(m_db,
            QStringLiteral("SELECT SaleMasterID, SaleNo, SaleMoney, SendDate from S_SaleMaster"), {}, &failure.error);
        if (!q.isActive())
            return false;
        while (q.next())
            sales.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toDouble(), q.value(3)});
    }
    QSqlQuery update(m_db);
    QSqlQuery receipt(m_db);
    if (!update.prepare(
            QStringLiteral("update S_SaleMaster set RECIEVEMONEY = ?, NOTRECIEVEMONEY = ? where SaleMasterID = ?"))
        || !receipt.prepare(
            QStringLiteral("insert into S_RECIEVELIST (SaleNo, RECIEVEDATE, RECIEVEMONEY) values (?, ?, ?)"))) {
        failure.error = Db::errorText(m_db, update.lastError()) + Db::errorText(m_db, receipt.lastError());
        return false;
    }
    for (const Sale& sale : sales) {
        reportRows(&sale - sales.data(), qint64(sales.size()));
        const double amount = SSWR(sale.money);
        const bool paid = !sale.sendDate.toString().trimmed().isEmpty();
        update.addBindValue(paid ? amount : 0.0);
        update.addBindValue(paid ? 0.0 : amount);
        update.addBindValue(sale.id);
        if (!update.exec()) {
            failure.error = Db::errorText(m_db, update.lastError());
            return false;
        }
        if (!paid)
            continue;
        receipt.addBindValue(sale.saleNo);
        receipt.addBindValue(sale.sendDate);
        receipt.addBindValue(amount);
        if (!receipt.exec()) {
            failure.error = Db::errorText(m_db, receipt.lastError());
            return false;
        }
    }
    return true;
}

bool SchemaLadder::step39to40()
{
    QStringList statements = {
        QStringLiteral("ALTER TABLE S_GoodsType ADD COLUMN PARENTID INTEGER"),
        QStringLiteral("ALTER TABLE S_USER ADD COLUMN GETMAXREC INTEGER"),
        createTable("S_MONEYLOG2",
            {"MONEYLOGID INTEGER PRIMARY KEY AUTOINCREMENT", "LOGTIME DATETIME", "LOGFLAG INTEGER", "CUSTOMID INTEGER",
                "SALENO VARCHAR(20) COLLATE NOCASE", "USERNAME VARCHAR(40) COLLATE NOCASE",
                "REMARK VARCHAR(255) COLLATE NOCASE", "CHARGETYPE VARCHAR(255) COLLATE NOCASE", "CHARGEMONEY DOUBLE",
                "SALEMONEY DOUBLE", "CHARGEBONUS DOUBLE"}),
        createTable("S_BUYPAYLIST",
            {"BUYPAYLISTID INTEGER PRIMARY KEY AUTOINCREMENT", "BUYNO VARCHAR(20) COLLATE NOCASE NOT NULL",
                "BUYPAYDATE DATETIME", "BUYPAYMONEY DOUBLE", "BUYPAYMEMO VARCHAR(255) COLLATE NOCASE",
                "BUYPAYDEF1 VARCHAR(255) COLLATE NOCASE"}),
        QStringLiteral("ALTER TABLE S_BuyMaster ADD COLUMN NOTPAY DOUBLE"),
        QStringLiteral("ALTER TABLE S_BuyMaster ADD COLUMN PAYMONEY DOUBLE"),
    };
    return inTransaction({text("升级数据库出错4.0。"), {}, Report::ErrorWithText}, [&](Failure& failure) {
        return execAll(statements, failure) && setVersion(QStringLiteral("4.0"), failure) && renameCardKind(failure)
            && carryOverBalances(failure) && carryOverDeductions(failure) && movePurchasePayments(failure);
    });
}

bool SchemaLadder::renameCardKind(Failure& failure)
{
    failure.message = QStringLiteral("1009:");
    return exec(QStringLiteral("update S_CustomInfo set AlarmContent = ? where AlarmContent = ?"), failure,
        {text("充值扣款"), text("销售时手动扣金额和次数(无卡)")});
}

bool SchemaLadder::carryOverBalances(Failure& failure)
{
    // The card log of a member adds up to his balance: what the balance held before the deductions carried over
    // below is one top-up, dated before them (his registration, or his first such sale when earlier; the upgrade
    // when neither is known). Written ahead of the deductions, it also comes first among rows of the same time.
    failure.message = text("升级数据库出错4.0。");
    return exec(QStringLiteral("insert into S_MONEYLOG2 (LOGTIME, LOGFLAG, CUSTOMID, USERNAME, REMARK, CHARGETYPE, "
                               "CHARGEMONEY, CHARGEBONUS) "
                               "select coalesce(min(c.curDate, d.firstSale), c.curDate, d.firstSale, ?), 1, "
                               "c.CustomId, '', ?, ?, round(coalesce(c.RemainMoney, 0) + coalesce(d.deducted, 0), 2), "
                               "0 from S_CustomInfo c left join (select CustomID, min(SaleDate) as firstSale, "
                               "sum(round(DecMoney, 2)) as deducted from S_SaleMaster "
                               "where round(coalesce(DecMoney, 0), 2) <> 0 group by CustomID) d "
                               "on d.CustomID = c.CustomId "
                               "where round(coalesce(c.RemainMoney, 0) + coalesce(d.deducted, 0), 2) <> 0 "
                               "order by c.CustomId"),
        failure, {DbDates::bind(Clock::now()), text("升级前的充值"), text("充值")});
}

bool SchemaLadder::carryOverDeductions(Failure& failure)
{
    // A sale's deduction from a member balance counts from the card log from now on: what older files deducted
    // goes into it, one row per sale, dated with the sale and marked as carried over.
    failure.message = text("升级数据库出错4.0。");
    return exec(QStringLiteral("insert into S_MONEYLOG2 (LOGTIME, LOGFLAG, CUSTOMID, SALENO, USERNAME, REMARK, "
                               "CHARGETYPE, CHARGEMONEY) select SaleDate, 2, CustomID, SaleNo, '', ?, ?, "
                               "-round(DecMoney, 2) from S_SaleMaster where round(coalesce(DecMoney, 0), 2) <> 0 "
                               "order by SaleMasterID"),
        failure, {text("升级前的扣款"), text("扣款")});
}

bool SchemaLadder::movePurchasePayments(Failure& failure)
{
    failure.message = text("更新BuyPayList出错4.0。");
    struct Purchase
    {
        qint64 id;
        QString buyNo;
        double money;
        QString paidDate;
    };
    std::vector<Purchase> purchases;
    {
        QSqlQuery q = Db::query(
            m_db, QStringLiteral("SELECT BuyMasterID, BuyNo, BuyMoney, StrDef2 from S_BuyMaster"), {}, &failure.error);
        if (!q.isActive())
            return false;
        while (q.next())
            purchases.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toDouble(),
                q.value(3).toString().trimmed()});
    }
    QSqlQuery update(m_db);
    QSqlQuery payment(m_db);
    if (!update.prepare(QStringLiteral("update S_BuyMaster set PAYMONEY = ?, NOTPAY = ? where BuyMasterID = ?"))
        || !payment.prepare(
            QStringLiteral("insert into S_BUYPAYLIST (BUYNO, BUYPAYDATE, BUYPAYMONEY) values (?, ?, ?)"))) {
        failure.error = Db::errorText(m_db, update.lastError()) + Db::errorText(m_db, payment.lastError());
        return false;
    }
    for (const Purchase& purchase : purchases) {
        reportRows(&purchase - purchases.data(), qint64(purchases.size()));
        const double amount = SSWR(purchase.money);
        const bool paid = !purchase.paidDate.isEmpty();
        update.addBindValue(paid ? amount : 0.0);
        update.addBindValue(paid ? 0.0 : amount);
        update.addBindValue(purchase.id);
        if (!update.exec()) {
            failure.error = Db::errorText(m_db, update.lastError());
            return false;
        }
        if (!paid)
            continue;
        // A paid date that is no date still marks the purchase paid; the payment then has no date.
        payment.addBindValue(purchase.buyNo);
        payment.addBindValue(DbDates::bind(DbDates::parse(purchase.paidDate)));
        payment.addBindValue(amount);
        if (!payment.exec()) {
            failure.error = Db::errorText(m_db, payment.lastError());
            return false;
        }
    }
    return true;
}

bool SchemaLadder::step40to41()
{
    const QStringList statements = {
        createTable("S_AUTOCLASSSETUP",
            {"AUTOCLASSID INTEGER PRIMARY KEY AUTOINCREMENT", "CLASSID INTEGER", "SALEMONEY_LOW DOUBLE"}),
        createTable("S_GOODSSPLITSETUP",
            {"GOODSSPLITSETUPID INTEGER PRIMARY KEY AUTOINCREMENT", "BIGGOODSID INTEGER", "SMALLGOODSID INTEGER",
                "SPLITNUM DOUBLE"}),
    };
    return runStatementsStep(QStringLiteral("4.1"), text("升级数据库出错41。"), statements);
}

// ---------------------------------------------------------------------------------------------------------------
// After the ladder

void SchemaLadder::fillSearchInitials()
{
    m_stepText = text("正在生成客户拼音简码，请稍候...");
    report(m_stepText);
    inTransaction({text("生成客户拼音简码出错。"), {}, Report::ErrorWithText}, [&](Failure& failure) {
        const QString table = QStringLiteral("S_CustomInfo");
        if (!Db::columnExists(m_db, table, QStringLiteral("NAMEPY"))
            && !exec(QStringLiteral("ALTER TABLE S_CustomInfo ADD COLUMN NAMEPY VARCHAR(80) COLLATE NOCASE"), failure))
            return false;
        if (!Db::columnExists(m_db, table, QStringLiteral("COMPANYPY"))
            && !exec(
                QStringLiteral("ALTER TABLE S_CustomInfo ADD COLUMN COMPANYPY VARCHAR(250) COLLATE NOCASE"), failure))
            return false;
        struct Customer
        {
            qint64 id;
            QString name;
            QString company;
        };
        std::vector<Customer> customers;
        {
            QSqlQuery q = Db::query(m_db,
                QStringLiteral("select CustomId, CustomName, CustomCompany from S_CustomInfo"), {}, &failure.error);
            if (!q.isActive())
                return false;
            while (q.next())
                customers.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
        }
        QSqlQuery update(m_db);
        if (!update.prepare(QStringLiteral("update S_CustomInfo set NAMEPY = ?, COMPANYPY = ? where CustomId = ?"))) {
            failure.error = Db::errorText(m_db, update.lastError());
            return false;
        }
        for (const Customer& customer : customers) {
            reportRows(&customer - customers.data(), qint64(customers.size()));
            update.addBindValue(searchInitials(customer.name));
            update.addBindValue(searchInitials(customer.company));
            update.addBindValue(customer.id);
            if (!update.exec()) {
                failure.error = Db::errorText(m_db, update.lastError());
                return false;
            }
        }
        for (const IndexStatement& index : schemaIndexes()) {
            if (index.name == kNamePyIndex && !exec(index.sql, failure))
                return false;
        }
        return exec(QStringLiteral("update s_DBInfo set UserDefField4 = 'yes'"), failure);
    });
}

bool SchemaLadder::completeSchema(const FileSchema& file)
{
    // SQLite adds no column whose default is an expression ("now"): such a column is added plain, then the
    // table is made anew with the declaration.
    static const QRegularExpression expressionDefault(
        QStringLiteral(R"(\s+DEFAULT\s*\(.*\)\s*$)"), QRegularExpression::CaseInsensitiveOption);
    QStringList missing;
    QList<QPair<QString, ColumnChange>> redeclared;
    // Purchase lines of a file that kept typed costs as the rule of their step ("手工输入", CostRule 4) get them
    // as each line's own typed cost, which is what that rule counts now.
    const bool typedCostsMissing = file.hasTable(QStringLiteral("S_BuySlave"))
        && file.hasColumn(QStringLiteral("S_BuySlave"), QStringLiteral("CostRule"))
        && !file.hasColumn(QStringLiteral("S_BuySlave"), QStringLiteral("TypedCost"));
    for (const TableStatement& table : schemaTables()) {
        const QSet<QString>* columns = file.columnsOf(table.name);
        if (!columns) {
            missing << table.sql;
            continue;
        }
        for (qsizetype i = 0; i < table.definitions.size(); ++i) {
            if (table.columns[i].isEmpty() || columns->contains(table.columns[i]))
                continue;
            const QString& definition = table.definitions[i];
            const QString column = definitionColumn(definition);
            QString plain = definition;
            if (plain.contains(expressionDefault)) {
                plain.remove(expressionDefault);
                redeclared.append({table.name, {column, definition.mid(column.size()).trimmed(), {}}});
            }
            missing << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table.name, plain);
        }
    }
    if (missing.isEmpty())
        return false;
    if (typedCostsMissing)
        missing << QStringLiteral("UPDATE S_BuySlave SET TypedCost = CostAfter WHERE CostRule = 4");
    inTransaction({text("升级数据库出错。"), {}, Report::ErrorWithText}, [&](Failure& failure) {
        if (!execAll(missing, failure))
            return false;
        for (const auto& [table, change] : redeclared) {
            if (!alterColumns(m_db, table, {change}, &failure.error))
                return false;
        }
        return true;
    });
    return true;
}

void SchemaLadder::createIndexes(const FileSchema& file)
{
    QStringList missing;
    for (const IndexStatement& index : schemaIndexes()) {
        if (file.hasIndex(index.name) || !file.hasTable(index.table))
            continue;
        // A column still missing (the search columns after a failed fill) gets its index at a later start.
        const bool complete = std::all_of(index.columns.cbegin(), index.columns.cend(),
            [&](const QString& column) { return file.hasColumn(index.table, column); });
        if (!complete)
            continue;
        // A unique index that an older file's rows break is left out, so that it cannot stop the others.
        if (index.unique) {
            Db::exec(m_db, index.sql);
            continue;
        }
        missing << index.sql;
    }
    if (missing.isEmpty())
        return;
    report(text("正在建立数据库索引，请稍候..."));
    inTransaction({text("创建数据库索引出错。"), {}, Report::ErrorWithText},
        [&](Failure& failure) { return execAll(missing, failure); });
}
