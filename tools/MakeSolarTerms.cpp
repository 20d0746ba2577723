// Makes followup/logic/SolarTermTable.cpp: the moment of each solar term of the years the calendar shows, where
// the sun's apparent geocentric longitude on the ecliptic of date reaches a multiple of 15 degrees, in China time
// (UTC+8) to the minute, written as minutes from the approximation's moment. The sun comes from ERFA (the Earth's
// ephemeris, aberration, IAU 2006/2000A precession and nutation); TT - UT from the polynomial expressions of
// Espenak and Meeus.
// Usage: MakeSolarTerms <output file>
#include "followup/logic/LunarCalendar.h"
#include "followup/logic/SolarTermTable.h"

#include <QCoreApplication>
#include <QSaveFile>
#include <QTextStream>

#include <cmath>
#include <erfa.h>
#include <erfam.h>

namespace {

QTextStream err(stderr);

constexpr double kChinaOffsetDays = 8.0 / 24.0;

// TT - UT in seconds at a decimal year (Espenak and Meeus, 2006).
double deltaT(double year)
{
    if (year < 1900) {
        const double t = year - 1860;
        return 7.62 + 0.5737 * t - 0.251754 * t * t + 0.01680668 * std::pow(t, 3) - 0.0004473624 * std::pow(t, 4)
            + std::pow(t, 5) / 233174;
    }
    if (year < 1920) {
        const double t = year - 1900;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * std::pow(t, 3) - 0.000197 * std::pow(t, 4);
    }
    if (year < 1941) {
        const double t = year - 1920;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * std::pow(t, 3);
    }
    if (year < 1961) {
        const double t = year - 1950;
        return 29.07 + 0.407 * t - t * t / 233 + std::pow(t, 3) / 2547;
    }
    if (year < 1986) {
        const double t = year - 1975;
        return 45.45 + 1.067 * t - t * t / 260 - std::pow(t, 3) / 718;
    }
    if (year < 2005) {
        const double t = year - 2000;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * std::pow(t, 3) + 0.000651814 * std::pow(t, 4)
            + 0.00002373599 * std::pow(t, 5);
    }
    if (year < 2050) {
        const double t = year - 2000;
        return 62.92 + 0.32217 * t + 0.005589 * t * t;
    }
    const double u = (year - 1820) / 100;
    return -20 + 32 * u * u - 0.5628 * (2150 - year);
}

double decimalYear(double mjd)
{
    return 2000.0 + (mjd - ERFA_DJM00) / 365.25;
}

// The sun's apparent geocentric ecliptic longitude of date, in radians, at a moment of TT (modified Julian date).
double apparentLongitude(double mjdTT)
{
    double heliocentric[2][3];
    double barycentric[2][3];
    eraEpv00(ERFA_DJM0, mjdTT, heliocentric, barycentric);
    // The sun seen from the Earth's centre; its own motion over the light time is a hundredth of a second of arc.
    double toSun[3] = {-heliocentric[0][0], -heliocentric[0][1], -heliocentric[0][2]};
    double distance = 0;
    double direction[3];
    eraPn(toSun, &distance, direction);
    double velocity[3]; // the Earth's, in units of c
    double v2 = 0;
    for (int i = 0; i < 3; ++i) {
        velocity[i] = barycentric[1][i] / ERFA_DC;
        v2 += velocity[i] * velocity[i];
    }
    double apparent[3];
    eraAb(direction, velocity, distance, std::sqrt(1 - v2), apparent);
    // To the true equator and equinox of date, then onto the ecliptic of date by the true obliquity.
    double npb[3][3];
    eraPnm06a(ERFA_DJM0, mjdTT, npb);
    double ofDate[3];
    eraRxp(npb, apparent, ofDate);
    double dpsi = 0;
    double deps = 0;
    eraNut06a(ERFA_DJM0, mjdTT, &dpsi, &deps);
    const double obliquity = eraObl06(ERFA_DJM0, mjdTT) + deps;
    return std::atan2(ofDate[1] * std::cos(obliquity) + ofDate[2] * std::sin(obliquity), ofDate[0]);
}

// The modified Julian date of a wall-clock moment of China time (UTC+8), taken as UT.
double chinaToMjdUT(const QDateTime& china)
{
    const double days
        = double(QDate(1858, 11, 17).daysTo(china.date())) + china.time().msecsSinceStartOfDay() / 86400000.0;
    return days - kChinaOffsetDays;
}

// Minutes from 1858-11-17 00:00 of China's wall clock to the minute that holds the moment.
qint64 chinaMinute(double mjdUT)
{
    return qint64(std::floor((mjdUT + kChinaOffsetDays) * 1440.0));
}

qint64 chinaMinute(const QDateTime& china)
{
    return QDate(1858, 11, 17).daysTo(china.date()) * 1440 + china.time().hour() * 60 + china.time().minute();
}

// The moment (UT, modified Julian date) at which the apparent longitude reaches that of term n, from a guess.
double trueMoment(int n, double guessUT)
{
    const double target = std::remainder((285.0 + 15.0 * n) * ERFA_DD2R, ERFA_D2PI);
    double tt = guessUT + deltaT(decimalYear(guessUT)) / ERFA_DAYSEC;
    for (int i = 0; i < 50; ++i) {
        const double off = std::remainder(apparentLongitude(tt) - target, ERFA_D2PI);
        // The sun moves about 2 pi in a tropical year.
        const double step = off / (ERFA_D2PI / 365.2422);
        tt -= step;
        if (std::fabs(step) < 1e-9)
            break;
    }
    return tt - deltaT(decimalYear(tt)) / ERFA_DAYSEC;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        err << "Usage: MakeSolarTerms <output file>\n";
        return 2;
    }
    QString rows;
    QTextStream out(&rows);
    int movedDays = 0;
    int largest = 0;
    for (int y = SolarTermTable::kFirstYear; y <= SolarTermTable::kLastYear; ++y) {
        out << "    {";
        for (int n = 0; n < 24; ++n) {
            const QDateTime approximate = LunarCalendar::approximateTerm(y, n);
            const double moment = trueMoment(n, chinaToMjdUT(approximate));
            const qint64 minutes = chinaMinute(moment) - chinaMinute(approximate);
            if (minutes < -30000 || minutes > 30000) {
                err << "Term " << n << " of " << y << " lies " << minutes << " minutes from the approximation\n";
                return 1;
            }
            const QDateTime corrected
                = QDateTime(approximate.date(), QTime(approximate.time().hour(), approximate.time().minute()), Qt::UTC)
                      .addSecs(minutes * 60);
            movedDays += corrected.date() != approximate.date() ? 1 : 0;
            largest = std::max(largest, int(std::abs(minutes)));
            out << (n ? ", " : "") << minutes;
        }
        out << "}, // " << y << "\n";
    }
    out.flush();

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly)) {
        err << "Cannot write " << file.fileName() << ": " << file.errorString() << "\n";
        return 1;
    }
    QTextStream text(&file);
    text << "// Made by tools/MakeSolarTerms (cmake --build build --target solar_term_data); do not edit.\n"
         << "#include \"followup/logic/SolarTermTable.h\"\n\n"
         << "namespace SolarTermTable {\n\n"
         << "// clang-format off\n"
         << "const qint16 kCorrections[kYears][24] = {\n"
         << rows << "};\n"
         << "// clang-format on\n\n"
         << "} // namespace SolarTermTable\n";
    text.flush();
    if (!file.commit()) {
        err << "Cannot write " << file.fileName() << ": " << file.errorString() << "\n";
        return 1;
    }
    err << movedDays << " terms move to another day; the largest correction is " << largest << " minutes\n";
    return 0;
}
