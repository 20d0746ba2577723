#pragma once

#include "messaging/logic/OnlinePhones.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

/** Dialing a customer's number through a phone on the network: which number, which string, which phone. */
namespace PhoneDial {

/** What a dial through a phone reads of the dialing settings ("DialSetup.xml", values trimmed). */
struct DialSetup
{
    static inline const QString kFileName = QStringLiteral("DialSetup.xml");

    QString localArea; // 本地区号
    QString defaultPhone; // 默认拨号手机
    QString mobileLongPrefix; // 手机拨打长途电话先拨

    /// Reads the file; a missing file or another layout gives empty values.
    static DialSetup read(const QString& path);
};

/// The number to dial in a telephone text: the first run of digits, other than the area code itself, that is
/// longer than the area code (than 4 digits without one), with the area code taken off its front; empty when
/// there is none.
QString telephoneNumber(const QString& telText, const QString& areaCode);

/// The string a phone dials for a number of a customer with that area code: the number itself when local, a
/// mobile number of another area with the long-distance prefix and "0" before it, a landline with the prefix
/// and the area code.
QString dialString(const QString& number, const QString& areaCode, const DialSetup& setup);

/// The phone that dials: the only one online; of several, the default phone when online, else the first.
std::optional<OnlinePhone> phoneForDial(const QList<OnlinePhone>& online, const QString& defaultPhone);

/// The call record of a call made through a phone ("手机去电").
bool recordMobileCall(
    const QSqlDatabase& db, int customId, const QString& dialled, const QDateTime& when, QString* error = nullptr);

} // namespace PhoneDial
