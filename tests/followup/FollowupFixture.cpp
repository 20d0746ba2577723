#include "tests/followup/FollowupFixture.h"

#include "core/logic/UnitDM.h"
#include "followup/MySch.h"
#include "followup/NoticeWin.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/Registry.h"

#include <QCoreApplication>

FollowupFixture::FollowupFixture(bool withCalendar)
{
    Clock::setFixed(at(2024, 9, 17, 10));
    ShortDateFormat::set(QStringLiteral("yyyy-M-d"));
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    directory = addDirectory(QStringLiteral("北京客户"));
    zhang = addCustomer(QStringLiteral("张三"), directory,
        {{QStringLiteral("CustomCompany"), QStringLiteral("北京贸易")},
            {QStringLiteral("mobileNo"), QStringLiteral("13800000001")},
            {QStringLiteral("MyField10"), QStringLiteral("三哥")}, {QStringLiteral("NowPoint"), 12.5}});
    li = addCustomer(QStringLiteral("李四"), directory, {{QStringLiteral("mobileNo"), QStringLiteral("13900000002")}});
    if (withCalendar) {
        FMySch = new TFMySch;
        FMySch->store().setAlarmTimerEnabled(false);
    }
}

FollowupFixture::~FollowupFixture()
{
    delete FMySch.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Clock::reset();
}

QDateTime FollowupFixture::at(int y, int m, int d, int h, int min, int s)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

QSqlDatabase FollowupFixture::db()
{
    return DM_ADOConn->ADOConn();
}

int FollowupFixture::addHistory(
    int customId, const QString& recNo, const QDateTime& recTime, const QDateTime& nextTime, const QString& subject)
{
    QString error;
    if (!Db::exec(db(),
            QStringLiteral("insert into S_CustomHistory (CustomId, recNo, recTime, nextTime, recSubject, isDone) "
                           "values (?, ?, ?, ?, ?, 1)"),
            {customId, recNo, DbDates::bind(recTime), DbDates::bind(nextTime), subject}, &error))
        qFatal("addHistory: %s", qPrintable(error));
    return Db::scalar(db(), QStringLiteral("select max(CHistoryID) from S_CustomHistory")).toInt();
}

int FollowupFixture::contactEvents(int historyId)
{
    const QVariant n
        = Db::scalar(db(), QStringLiteral("select count(*) from Events where UserField0 = '1' and UserField1 = ?"),
            {QString::number(historyId)});
    return n.isValid() ? n.toInt() : -1;
}

QVariant FollowupFixture::value(const QString& sql, const QVariantList& values)
{
    return Db::scalar(db(), sql, values);
}

QString FollowupFixture::release(std::unique_ptr<FollowupFixture>& fixture)
{
    const QString problems = fixture->messages().verify() ? QString() : fixture->messages().problems();
    fixture.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return problems;
}
