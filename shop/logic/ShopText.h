#pragma once

#include <QString>

/** How the shop's messages write numbers. */
namespace ShopText {

/// An amount in its shortest decimal form after rounding to cents, with "." whatever the locale: 170 gives
/// "170", 12.5 "12.5", -0.1 "-0.1".
QString number(double value);

} // namespace ShopText
