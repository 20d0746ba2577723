#pragma once

#include <QString>
#include <QStringList>

#include <functional>

/** The dialing settings of "DialSetup.xml", shared by the dialing windows and the customer card. */
struct DialSettings
{
    QString localAreaCode; // "本地区号" (L)
    QString defaultMobile; // "默认拨号手机": the network phone of the last network dial
    QString preDial; // "座机拨打外线先拨" (P)
    QString preLong; // "座机拨打长途电话先拨" (PD)
    QString mobileLong; // "手机拨打长途电话先拨" (PM)
    QString mobileLocal; // "手机拨打本地电话先拨" (PS)
    bool isFwt = false; // "是否电信无线座机"
    bool isFwtGsm = false; // "是否GSM无线座机"

    bool operator==(const DialSettings&) const = default;
};

/** The two dial strings of a number: for the desk phone on the landline and for the mobile link. */
struct DialStrings
{
    QString landline;
    QString mobile;
    bool local = false;
    /// n + ":" + city when a mobile number's origin lies in another area (for the status pane).
    QString note;
    /// The origin or area found for a captured number (shown by the single-dial window).
    QString areaCode;
    QString city;
    QString province;
};

/** Where a number or an area code lies. */
struct NumberPlace
{
    bool found = false;
    QString areaCode;
    QString city;
    QString province;
};

namespace DialSetup {

QString fileName(); // "DialSetup.xml"

/// Reads the file; a missing file, another root or a first child not named "MyNode" give empty settings, a missing
/// element an empty value. The bytes are read as GB18030 (which holds every GB2312 text).
DialSettings read(const QString& path);
/// Writes the file anew: root "拨号设置", "MyNode" and the eight elements in order, declared "GB2312" and written in
/// GB18030, so that a phone name outside GB2312 keeps every character.
bool write(const QString& path, const DialSettings& settings, QString* error = nullptr);

using MobileOrigin = std::function<NumberPlace(const QString& firstSeven)>;
using AreaPlace = std::function<NumberPlace(const QString& areaCode)>;

/// The dial strings of a customer's number with the customer's area code.
DialStrings forCustomer(
    const QString& number, const QString& customerArea, const DialSettings& s, const MobileOrigin& origin);
/// The dial strings of a captured number of kind "手机" or "座机" with its area code (may be empty).
DialStrings forCaptured(const QString& kind, const QString& areaCode, const QString& number, const DialSettings& s,
    const MobileOrigin& origin, const AreaPlace& area);

/// The dial-string check before any dial: empty when the trimmed string may be sent, else the message.
QString check(const QString& dialString);

/// The dialable numbers of a customer: every digit run of the mobile then the phone text, the area code itself
/// skipped and dropped from the front of a longer run.
QStringList customerNumbers(const QString& mobile, const QString& telephone, const QString& areaCode);
/// Which of them is chosen first: the first, or the second when the first starts with "0" and is the area code.
int preselected(const QStringList& numbers, const QString& areaCode);

/// The characters the prefix and dial-string boxes take ("0-9 # * ,"), and the area-code box ("0-9 ,").
QString dialCharacters();
QString areaCodeCharacters();

} // namespace DialSetup
