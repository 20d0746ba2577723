#include "tests/customers/CustomerFixture.h"

#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"

#include <QtTest>

CustomerFixture::CustomerFixture()
    : m_folder(std::make_unique<AppFolder>())
    , m_messages(std::make_unique<ScriptedMessages>())
{
    if (!m_folder->openDataModule())
        qFatal("the data module did not open");
    // The tests build their own tree: the directory a new book starts with goes.
    Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("delete from S_ClassType"));
}

CustomerFixture::~CustomerFixture()
{
    m_messages.reset();
    m_folder.reset();
}

int CustomerFixture::addDirectory(const QString& name, int parent)
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    Db::exec(db, QStringLiteral("insert into S_ClassType (NodeName, prentId) values (?, ?)"),
        {name, parent >= 0 ? QVariant(parent) : QVariant()});
    const int id = Db::scalar(db, QStringLiteral("select max(ClassId) from S_ClassType")).toInt();
    if (parent < 0)
        Db::exec(db, QStringLiteral("update S_ClassType set prentId = ClassId where ClassId = ?"), {id});
    return id;
}

int CustomerFixture::addCustomer(const QString& name, int nodeId, const QVariantMap& columns)
{
    QStringList names {
        QStringLiteral("CustomName"), QStringLiteral("NodeId"), QStringLiteral("NAMEPY"), QStringLiteral("COMPANYPY")};
    QVariantList values {
        name, nodeId, transGB2PY(name), transGB2PY(columns.value(QStringLiteral("CustomCompany")).toString())};
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << it.key();
        values << it.value();
    }
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    QString error;
    if (!Db::exec(db,
            QStringLiteral("insert into S_CustomInfo (%1) values (%2)")
                .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            values, &error))
        qFatal("addCustomer: %s", qPrintable(error));
    return Db::scalar(db, QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt();
}

int CustomerFixture::count(const QString& sql, const QVariantList& values)
{
    return Db::scalar(DM_ADOConn->ADOConn(), sql, values).toInt();
}
