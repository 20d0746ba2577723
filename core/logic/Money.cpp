#include "core/logic/Money.h"

#include "platform/logic/MoneyRule.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <cmath>
#include <sqlite3.h>

double SSWR(double r)
{
    return MoneyRule::round(r);
}

QString FormatMoney(double amount, const QString& currency)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    // -0.001 is shown as 0.00, not as -0.00.
    const double cents = SSWR(amount);
    return currency + c.toString(cents == 0 ? 0.0 : cents, 'f', 2);
}

QString GetCmoney(double amount)
{
    if (!std::isfinite(amount))
        return {};
    // Cents first: a bill or a cheque shows no rounding noise in 厘 and 毫.
    const double cents = SSWR(amount);
    static const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    if (cents == 0)
        return QStringLiteral("零圆整");
    QString formatted = QString::number(cents, 'f', 2) + QStringLiteral("00");
    const bool negative = formatted.startsWith(QLatin1Char('-'));
    const qsizetype integerDigits = formatted.indexOf(QLatin1Char('.')) - (negative ? 1 : 0);
    if (integerDigits > 13)
        return {};
    if (std::fabs(cents) < 1) {
        // Below one yuan: 角 and 分 alone, as "伍角整", "伍角壹分" or "壹分".
        const int jiao = formatted[formatted.size() - 4].digitValue();
        const int fen = formatted[formatted.size() - 3].digitValue();
        QString text = negative ? QStringLiteral("负") : QString();
        if (jiao > 0)
            text += kDigits[jiao] + QStringLiteral("角");
        if (fen > 0)
            text += kDigits[fen] + QStringLiteral("分");
        else
            text += QStringLiteral("整");
        return text;
    }

    static const QString kUnits[] = {QStringLiteral("毫"), QStringLiteral("厘"), QStringLiteral("分"),
        QStringLiteral("角"), QString(), QStringLiteral("圆"), QStringLiteral("拾"), QStringLiteral("佰"),
        QStringLiteral("仟"), QStringLiteral("万"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"),
        QStringLiteral("亿"), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("万")};

    const auto digitAt = [&](qsizetype p) {
        const qsizetype i = formatted.size() - 1 - p;
        return i >= 0 && formatted[i].isDigit() ? formatted[i].digitValue() : 0;
    };
    QString text;
    bool digitSinceZero = false;
    for (qsizetype p = 0; p < formatted.size(); ++p) {
        const QChar c = formatted[formatted.size() - 1 - p];
        QString piece;
        if (c == QLatin1Char('-')) {
            piece = QStringLiteral("负");
        } else if (c.isDigit() && c != QLatin1Char('0')) {
            piece = kDigits[c.digitValue()] + kUnits[p];
            digitSinceZero = true;
        } else if (c == QLatin1Char('0')) {
            if (digitSinceZero) {
                piece = QStringLiteral("零");
                digitSinceZero = false;
            }
            const QString& unit = kUnits[p];
            // 万 stands only for a group of ten thousands that holds a digit: 100000000 is 壹亿圆.
            const bool emptyWanGroup
                = p == 9 && digitAt(9) == 0 && digitAt(10) == 0 && digitAt(11) == 0 && digitAt(12) == 0;
            if ((unit == QStringLiteral("圆") || unit == QStringLiteral("万") || unit == QStringLiteral("亿"))
                && !emptyWanGroup)
                piece.prepend(unit);
        }
        text.prepend(piece);
    }
    if (formatted.endsWith(QStringLiteral("000")))
        text += QStringLiteral("整");
    return text;
}

CheckMoney GetCheckMoney(const QString& figures)
{
    QString typed = figures.trimmed();
    const qsizetype yuanSign = typed.indexOf(QStringLiteral("￥"));
    if (yuanSign >= 0)
        typed.remove(yuanSign, 1);
    typed.remove(QLatin1Char(','));
    typed = typed.trimmed();
    double amount = 0;
    if (!typed.isEmpty()) {
        // Plain digits only: the figures printed beside the capitals must be the amount as the bank reads it.
        static const QRegularExpression plain(QStringLiteral("^-?(?:[0-9]+\\.?|[0-9]*\\.([0-9]+))$"));
        const QRegularExpressionMatch m = plain.match(typed);
        if (!m.hasMatch())
            return {CheckMoney::Status::NotANumber, {}, {}};
        if (m.capturedLength(1) > 2)
            return {CheckMoney::Status::TooManyDecimals, {}, {}};
        amount = typed.toDouble();
    }
    const double cents = SSWR(amount);
    if (cents < 0)
        return {CheckMoney::Status::Negative, {}, {}};
    const QString formatted = QString::number(cents == 0 ? 0.0 : cents, 'f', 2);
    if (formatted.indexOf(QLatin1Char('.')) > 13)
        return {CheckMoney::Status::TooLarge, {}, {}};
    if (cents == 0)
        return {CheckMoney::Status::Ok, QStringLiteral("零元整"), formatted};

    static const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    // From the hundredths upwards; the point has no unit.
    static const QString kUnits[] = {QStringLiteral("分"), QStringLiteral("角"), QString(), QStringLiteral("元"),
        QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("万"), QStringLiteral("拾"),
        QStringLiteral("佰"), QStringLiteral("仟"), QStringLiteral("亿"), QStringLiteral("拾"), QStringLiteral("佰"),
        QStringLiteral("仟"), QStringLiteral("万")};
    const auto digitAt = [&](qsizetype p) {
        const qsizetype i = formatted.size() - 1 - p;
        return i >= 0 ? formatted[i].digitValue() : 0;
    };
    QString text;
    bool pendingZero = false;
    for (qsizetype p = 0; p < formatted.size(); ++p) {
        const QChar c = formatted[formatted.size() - 1 - p];
        if (c == QLatin1Char('.'))
            continue;
        const int digit = c.digitValue();
        if (digit > 0) {
            text.prepend(kDigits[digit] + kUnits[p]);
            pendingZero = true;
            continue;
        }
        QString piece;
        if (pendingZero) {
            piece = QStringLiteral("零");
            pendingZero = false;
        }
        // 万 only for a group of ten thousands that holds a digit: 100000000 is 壹亿元.
        const bool emptyWanGroup = p == 7 && digitAt(7) == 0 && digitAt(8) == 0 && digitAt(9) == 0 && digitAt(10) == 0;
        if ((p == 3 || p == 7 || p == 11) && !emptyWanGroup)
            piece.prepend(kUnits[p]);
        text.prepend(piece);
    }
    if (cents < 1) {
        // No yuan: "伍分", "伍角", not "元零伍分".
        if (text.startsWith(QStringLiteral("元")))
            text.remove(0, 1);
        if (text.startsWith(QStringLiteral("零")))
            text.remove(0, 1);
    }
    if (formatted.endsWith(QStringLiteral("00")))
        text += QStringLiteral("整");
    return {CheckMoney::Status::Ok, text, formatted};
}

QString GetCheckYear(int year)
{
    static const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    QString text;
    for (const QChar c : QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')))
        text += c.isDigit() ? QString(kDigits[c.digitValue()]) : QString();
    return text;
}

QString GetCheckMonthDay(int value)
{
    static const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    if (value < 1 || value > 31)
        return {};
    const int tens = value / 10;
    const int ones = value % 10;
    // Cheques put 零 before 1 to 10 and before the round tens, so that nothing can be written in front.
    if (tens == 0)
        return QStringLiteral("零") + kDigits[ones];
    if (ones == 0)
        return QStringLiteral("零") + kDigits[tens] + QStringLiteral("拾");
    return kDigits[tens] + QStringLiteral("拾") + kDigits[ones];
}

namespace {
void fnSswr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx, SSWR(sqlite3_value_double(argv[0])));
}
} // namespace

bool registerMoneyFunctions(const QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* handle = *static_cast<sqlite3* const*>(v.data());
    if (!handle)
        return false;
    const int rc = sqlite3_create_function_v2(
        handle, "sswr", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, fnSswr, nullptr, nullptr, nullptr);
    if (rc != SQLITE_BUSY)
        return rc == SQLITE_OK;
    // SQLite refuses to (re)define a function while a statement of the connection is running; registered already,
    // it is there all the same.
    sqlite3_stmt* probe = nullptr;
    const bool known = sqlite3_prepare_v2(handle, "select sswr(1)", -1, &probe, nullptr) == SQLITE_OK;
    sqlite3_finalize(probe);
    return known;
}
