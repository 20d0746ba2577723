#pragma once

#include <QString>

/** Small texts around phone numbers and the XML files of the phone book. */

/// Makes a text safe inside XML: & < > ' and " become entities.
QString XmlEscape(const QString& text);

/// The carrier of a mobile number by its first three digits (after "+86" or "86"): "移动", "联通", "电信"
/// or "未知".
QString GetMobileCarrier(const QString& mobileNo);

/// True for a number that may go into an AT command or a query: a leading "+" at most, then digits, "*" and "#",
/// 32 characters at most.
bool IsValidPhoneNumber(const QString& number);
