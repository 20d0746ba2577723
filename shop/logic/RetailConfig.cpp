#include "shop/logic/RetailConfig.h"

#include "platform/logic/IniFile.h"

namespace RetailConfig {

namespace {
const QString kOther = QStringLiteral("OTHER");
} // namespace

int amountDec(const QString& appPath)
{
    return IniFile(appPath + kFileName).readInteger(kOther, QStringLiteral("AmountDec"), 2);
}

bool profitChk(const QString& appPath)
{
    return IniFile(appPath + kFileName).readBool(kOther, QStringLiteral("ProfitChk"), false);
}

bool setProfitChk(const QString& appPath, bool silenced)
{
    return IniFile(appPath + kFileName).writeBool(kOther, QStringLiteral("ProfitChk"), silenced);
}

int quantityDecimals(int amountDec)
{
    return amountDec == 0 || amountDec == 3 ? amountDec : 2;
}

QString quantityFormat(int amountDec)
{
    const int decimals = quantityDecimals(amountDec);
    return decimals == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

} // namespace RetailConfig
