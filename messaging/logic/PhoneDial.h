#pragma once

#include "messaging/logic/DialSetup.h"
#include "messaging/logic/OnlinePhones.h"

#include <QList>
#include <QString>

#include <optional>

/** Dialing a customer's number through a phone on the network: which number, which string, which phone. */
namespace PhoneDial {

/// The number to dial in a telephone text: the first run of digits, other than the area code itself, that is
/// longer than the area code (than 4 digits without one), with the area code taken off its front; empty when
/// there is none.
QString telephoneNumber(const QString& telText, const QString& areaCode);

/// The string a phone dials for a number of a customer with that area code: the number itself when local, a
/// mobile number of another area with the long-distance prefix and "0" before it, a landline with the prefix
/// and the area code.
QString dialString(const QString& number, const QString& areaCode, const DialSettings& setup);

/// The phone that dials: the only one online; of several, the default phone when online, else the first.
std::optional<OnlinePhone> phoneForDial(const QList<OnlinePhone>& online, const QString& defaultPhone);

} // namespace PhoneDial
