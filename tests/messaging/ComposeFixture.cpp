/*
 * Seeds the message tables of the customer book and can put a device-free outbox in front of them.
 * The insert and query helpers go straight to the database through the data module's connection,
 * so the data module has to be open before they are called. The outbox is published through the
 * global FSmsState, while the fixture keeps ownership and deletes it.
 */
#include "tests/messaging/ComposeFixture.h"

#include "core/logic/UnitDM.h"
#include "platform/DataGrid.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QAbstractItemModel>
#include <QSqlQuery>
#include <QtTest>

ComposeFixture::ComposeFixture() = default;

ComposeFixture::~ComposeFixture()
{
    // Deletes the outbox while the CustomerFixture base, which is torn down after this body, still
    // exists.
    m_outbox.reset();
}

QSqlDatabase ComposeFixture::db()
{
    return DM_ADOConn->ADOConn();
}

qint64 ComposeFixture::addSent(
    const QString& number, const QDateTime& at, bool ok, const QString& text, const QString& name)
{
    // Values bind by position in column order (ok, text, number, name, time), which differs from
    // the parameter order.
    QSqlQuery q = Db::query(db(),
        QStringLiteral("insert into S_SmsLog (isOk, OperateTime, SmsInfo, MobileNo, nodeName, CustomName, MobileType, "
                       "mobileSend, CurTime) values (?, 3, ?, ?, '默认目录', ?, '移动', '默认', ?)"),
        {ok ? QStringLiteral("是") : QStringLiteral("否"), text, number, name, DbDates::text(at)});
    return q.lastInsertId().toLongLong();
}

qint64 ComposeFixture::addReceived(
    const QString& number, const QDateTime& at, const QString& text, bool read, const QString& name)
{
    QSqlQuery q = Db::query(db(),
        QStringLiteral("insert into Receive_Sms (MobileNo, sms_time, sms_content, isRead, MobileType, nodeName, "
                       "CustomName, CustomCompany) values (?, ?, ?, ?, '移动', '默认目录', ?, '')"),
        {number, DbDates::text(at), text, read ? 1 : 0, name});
    return q.lastInsertId().toLongLong();
}

qint64 ComposeFixture::addQueued(const QString& number, const QString& text)
{
    QSqlQuery q = Db::query(db(), QStringLiteral("insert into Ready_sms (SmsInfo, MobileNo) values (?, ?)"),
        {text, number});
    return q.lastInsertId().toLongLong();
}

QStringList ComposeFixture::queueRows()
{
    // A null column becomes an empty cell, so a row has four separators whatever is filled in.
    QStringList rows;
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select MobileNo, SmsInfo, CustomName, NodeName, MobileType from Ready_sms order by "
                       "ReadySmsId"));
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 5; ++i)
            cells << q.value(i).toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

int ComposeFixture::scalar(const QString& sql, const QVariantList& values)
{
    return Db::scalar(db(), sql, values).toInt();
}

TFSmsState* ComposeFixture::makeOutbox()
{
    TFSmsState::Options options;
    options.runSetup = false;
    options.deviceLibraries = {QStringLiteral("/nonexistent/libQVCIDDLL.so")};
    options.localAddresses = [] {
        return QList<LocalAddress> {
            {QHostAddress(QStringLiteral("127.10.0.1")), QHostAddress(QStringLiteral("127.10.0.255"))}};
    };
    m_outbox = std::make_unique<TFSmsState>(nullptr, options);
    // The unique_ptr owns the window, so closing it must not delete it as well.
    m_outbox->setFreeOnClose(false);
    FSmsState = m_outbox.get();
    return m_outbox.get();
}

int ComposeFixture::outboxRows() const
{
    // -1 tells "no outbox made" from an outbox whose grid is empty, which gives 0.
    return m_outbox ? m_outbox->findChild<DataGrid*>(QStringLiteral("DBGE_List"))->model()->rowCount() : -1;
}
