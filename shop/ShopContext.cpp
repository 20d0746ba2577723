/*
 * Answers from DM_ADOConn, which db() requires; without it nothing is denied, the folder comes
 * from AppInfo and the user name is empty.
 */
#include "shop/ShopContext.h"

#include "core/logic/UnitDM.h"
#include "platform/logic/AppInfo.h"

namespace ShopContext {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

bool denied(const char* flag)
{
    return DM_ADOConn && DM_ADOConn->getRightByL(QString::fromLatin1(flag));
}

QString appPath()
{
    return DM_ADOConn ? DM_ADOConn->getApplicationPath() : AppInfo::applicationPath();
}

QString userName()
{
    return DM_ADOConn ? DM_ADOConn->GetLogUserName() : QString();
}

} // namespace ShopContext
