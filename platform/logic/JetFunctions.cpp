// The Jet functions that the program's SQL uses, registered on each SQLite connection.
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/MoneyRule.h"

#include <QSqlDriver>

#include <cmath>
#include <cstdint>
#include <new>
#include <sqlite3.h>

namespace {

QString textArg(sqlite3_value* v)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return bytes ? QString::fromUtf8(bytes, sqlite3_value_bytes(v)) : QString();
}

// A date argument: stored text, or a Jet day number. Jet's dates are clock readings without a zone: the reading is
// carried as a UTC moment, so that hours added or counted never meet a change of the local offset.
QDateTime dateArg(sqlite3_value* v)
{
    QDateTime moment;
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        moment = DbDates::fromDayNumber(sqlite3_value_double(v));
        break;
    default:
        moment = DbDates::parse(textArg(v));
        break;
    }
    return moment.isValid() ? QDateTime(moment.date(), moment.time(), Qt::UTC) : QDateTime();
}

void resultText(sqlite3_context* ctx, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

void resultDate(sqlite3_context* ctx, const QDateTime& moment)
{
    if (moment.isValid())
        resultText(ctx, DbDates::text(moment));
    else
        sqlite3_result_null(ctx);
}

void fnNow(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultDate(ctx, Clock::now());
}

void fnDate(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, DbDates::text(Clock::today()));
}

// cdate: a text that is not a date is an error, as in Jet.
void fnCDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QDateTime moment = dateArg(argv[0]);
    if (!moment.isValid()) {
        sqlite3_result_error(ctx, "cdate: not a date", -1);
        return;
    }
    resultDate(ctx, moment);
}

void fnDateValue(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const QDateTime moment = dateArg(argv[0]);
    resultDate(ctx, moment.isValid() ? QDateTime(moment.date(), QTime(0, 0), Qt::UTC) : QDateTime());
}

qint64 floorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// DateDiff counts the boundaries of the interval crossed between the two moments.
void fnDateDiff(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const QString interval = textArg(argv[0]).toLower();
    const QDateTime a = dateArg(argv[1]);
    const QDateTime b = dateArg(argv[2]);
    if (!a.isValid() || !b.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    const QDate da = a.date();
    const QDate db = b.date();
    qint64 result = 0;
    const auto seconds
        = [](const QDateTime& t) { return t.date().toJulianDay() * 86400 + t.time().msecsSinceStartOfDay() / 1000; };
    if (interval == QLatin1String("yyyy"))
        result = db.year() - da.year();
    else if (interval == QLatin1String("q"))
        result = (db.year() - da.year()) * 4 + (db.month() - 1) / 3 - (da.month() - 1) / 3;
    else if (interval == QLatin1String("m"))
        result = (db.year() - da.year()) * 12 + db.month() - da.month();
    else if (interval == QLatin1String("d") || interval == QLatin1String("y"))
        result = da.daysTo(db);
    else if (interval == QLatin1String("w"))
        result = da.daysTo(db) / 7;
    else if (interval == QLatin1String("ww")) // Sundays crossed
        result = floorDiv(db.toJulianDay() + 1, 7) - floorDiv(da.toJulianDay() + 1, 7);
    else if (interval == QLatin1String("h"))
        result = floorDiv(seconds(b), 3600) - floorDiv(seconds(a), 3600);
    else if (interval == QLatin1String("n"))
        result = floorDiv(seconds(b), 60) - floorDiv(seconds(a), 60);
    else if (interval == QLatin1String("s"))
        result = seconds(b) - seconds(a);
    else {
        sqlite3_result_error(ctx, "DateDiff: unknown interval", -1);
        return;
    }
    sqlite3_result_int64(ctx, result);
}

void fnDateAdd(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const QString interval = textArg(argv[0]).toLower();
    const qint64 n = sqlite3_value_int64(argv[1]);
    const QDateTime t = dateArg(argv[2]);
    if (!t.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    QDateTime r;
    if (interval == QLatin1String("yyyy"))
        r = t.addYears(int(n));
    else if (interval == QLatin1String("q"))
        r = t.addMonths(int(n * 3));
    else if (interval == QLatin1String("m"))
        r = t.addMonths(int(n));
    else if (interval == QLatin1String("d") || interval == QLatin1String("y") || interval == QLatin1String("w"))
        r = t.addDays(n);
    else if (interval == QLatin1String("ww"))
        r = t.addDays(n * 7);
    else if (interval == QLatin1String("h"))
        r = t.addSecs(n * 3600);
    else if (interval == QLatin1String("n"))
        r = t.addSecs(n * 60);
    else if (interval == QLatin1String("s"))
        r = t.addSecs(n);
    else {
        sqlite3_result_error(ctx, "DateAdd: unknown interval", -1);
        return;
    }
    resultDate(ctx, r);
}

// year, month, day, hour, minute, second, weekday (Sunday = 1)
template<int Part> void fnPart(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const QDateTime t = dateArg(argv[0]);
    if (!t.isValid()) {
        sqlite3_result_null(ctx);
        return;
    }
    int v = 0;
    switch (Part) {
    case 0:
        v = t.date().year();
        break;
    case 1:
        v = t.date().month();
        break;
    case 2:
        v = t.date().day();
        break;
    case 3:
        v = t.time().hour();
        break;
    case 4:
        v = t.time().minute();
        break;
    case 5:
        v = t.time().second();
        break;
    case 6:
        v = t.date().dayOfWeek() % 7 + 1;
        break;
    }
    sqlite3_result_int(ctx, v);
}

bool isNumericText(const QString& text, double* value)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (ok && value)
        *value = d;
    return ok && !text.trimmed().isEmpty();
}

void fnIsNumeric(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int type = sqlite3_value_type(argv[0]);
    bool numeric = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    if (type == SQLITE_TEXT)
        numeric = isNumericText(textArg(argv[0]), nullptr);
    sqlite3_result_int(ctx, numeric ? 1 : 0);
}

// Val: the number at the start of a text, 0 when there is none.
void fnVal(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const QString text = textArg(argv[0]).trimmed();
    int end = 0;
    while (end < text.size()
        && (text[end].isDigit() || text[end] == QLatin1Char('.')
            || (end == 0 && (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')))))
        ++end;
    double v = 0;
    for (int len = end; len > 0; --len) {
        if (isNumericText(text.left(len), &v))
            break;
        v = 0;
    }
    sqlite3_result_double(ctx, v);
}

void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, int(textArg(argv[0]).size()));
}

void fnMid(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = textArg(argv[0]);
    const int start = qMax(1, sqlite3_value_int(argv[1]));
    const int count = argc > 2 ? sqlite3_value_int(argv[2]) : -1;
    resultText(ctx, text.mid(start - 1, count));
}

void fnUCase(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, textArg(argv[0]).toUpper());
}

void fnLCase(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, textArg(argv[0]).toLower());
}

void fnCStr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        break;
    case SQLITE_INTEGER:
        resultText(ctx, QString::number(sqlite3_value_int64(argv[0])));
        break;
    case SQLITE_FLOAT:
        resultText(ctx, QString::number(sqlite3_value_double(argv[0]), 'g', 15));
        break;
    default:
        resultText(ctx, textArg(argv[0]));
    }
}

void fnCLng(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Jet rounds halves to even when converting to a whole number, and refuses what does not fit.
    const double rounded = std::nearbyint(sqlite3_value_double(argv[0]));
    if (!std::isfinite(rounded) || rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) {
        sqlite3_result_error(ctx, "overflow", -1);
        return;
    }
    sqlite3_result_int64(ctx, qint64(rounded));
}

void fnCDbl(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_result_double(ctx, sqlite3_value_double(argv[0]));
}

// exactsum(x): ExactSum over the rows, in place of sum(), which counts in 64 bits and fails past them.
// SQLite's aggregate context is aligned to 8 bytes only, the 128-bit count needs 16: the sum sits at the first
// suitably aligned byte of the context.
struct ExactSumState
{
    bool started;
    alignas(8) unsigned char room[sizeof(ExactSum) + alignof(ExactSum)];
};

ExactSum* exactSumIn(ExactSumState* state)
{
    const auto at = reinterpret_cast<std::uintptr_t>(state->room);
    const std::uintptr_t aligned = (at + alignof(ExactSum) - 1) & ~std::uintptr_t(alignof(ExactSum) - 1);
    return std::launder(reinterpret_cast<ExactSum*>(aligned));
}

void exactSumStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* state = static_cast<ExactSumState*>(sqlite3_aggregate_context(ctx, sizeof(ExactSumState)));
    if (!state) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    if (!state->started) {
        new (exactSumIn(state)) ExactSum();
        state->started = true;
    }
    exactSumIn(state)->add(sqlite3_value_double(argv[0]));
}

void exactSumFinal(sqlite3_context* ctx)
{
    auto* state = static_cast<ExactSumState*>(sqlite3_aggregate_context(ctx, 0));
    if (!state || !state->started) {
        sqlite3_result_null(ctx);
        return;
    }
    const QVariant v = exactSumIn(state)->sqlValue();
    if (v.typeId() == QMetaType::LongLong)
        sqlite3_result_int64(ctx, v.toLongLong());
    else
        resultText(ctx, v.toString());
}

struct Fn
{
    const char* name;
    int args;
    bool deterministic;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
};

const Fn kFunctions[] = {
    {"now", 0, false, fnNow},
    {"date", 0, false, fnDate},
    {"cdate", 1, true, fnCDate},
    {"datevalue", 1, true, fnDateValue},
    {"datediff", 3, true, fnDateDiff},
    {"dateadd", 3, true, fnDateAdd},
    {"year", 1, true, fnPart<0>},
    {"month", 1, true, fnPart<1>},
    {"day", 1, true, fnPart<2>},
    {"hour", 1, true, fnPart<3>},
    {"minute", 1, true, fnPart<4>},
    {"second", 1, true, fnPart<5>},
    {"weekday", 1, true, fnPart<6>},
    {"isnumeric", 1, true, fnIsNumeric},
    {"val", 1, true, fnVal},
    {"len", 1, true, fnLen},
    {"mid", 2, true, fnMid},
    {"mid", 3, true, fnMid},
    {"ucase", 1, true, fnUCase},
    {"lcase", 1, true, fnLCase},
    {"cstr", 1, true, fnCStr},
    {"clng", 1, true, fnCLng},
    {"cint", 1, true, fnCLng},
    {"cdbl", 1, true, fnCDbl},
};

} // namespace

namespace Db {

bool registerJetFunctions(const QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return false;
    return registerJetFunctions(*static_cast<sqlite3* const*>(v.data()));
}

bool registerJetFunctions(sqlite3* handle)
{
    if (!handle)
        return false;
    for (const Fn& f : kFunctions) {
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        if (sqlite3_create_function_v2(handle, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            return false;
    }
    return sqlite3_create_function_v2(handle, "exactsum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
               exactSumStep, exactSumFinal, nullptr)
        == SQLITE_OK;
}

} // namespace Db
