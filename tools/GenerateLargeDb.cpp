// Makes the large database of the benchmarks:
// GenerateLargeDb [--seed N] [--scale X] [--today yyyy-MM-dd] [--goods N] <output>
#include "tools/LargeDb.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

// Reads the command line into LargeDb::Options, lets LargeDb::generate build the file and prints
// its progress lines, then the size and time of the result. The exit code is 0 on success or after
// --version, 1 when the generation fails and 2 for wrong arguments. Arguments are checked before
// the generation starts, so a bad one leaves an existing output as it was.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Makes a realistic database of a busy shop."));
    parser.addHelpOption();
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Prints the generator's version."));
    const QCommandLineOption seed(
        QStringLiteral("seed"), QStringLiteral("Seed of the random rows (default 1)."), QStringLiteral("n"), "1");
    const QCommandLineOption scale(QStringLiteral("scale"),
        QStringLiteral("Share of the full size: 100,000 customers and 1,000,000 sale lines (default 1)."),
        QStringLiteral("x"), "1");
    const QCommandLineOption today(QStringLiteral("today"),
        QStringLiteral("Last day with activity, yyyy-MM-dd (default: the current date)."), QStringLiteral("date"));
    const QCommandLineOption years(
        QStringLiteral("years"), QStringLiteral("Years of activity (default 6)."), QStringLiteral("n"), "6");
    const QCommandLineOption empty(QStringLiteral("empty"),
        QStringLiteral("The empty database to start from (default: the build's DudizURE.emp)."), QStringLiteral("file"),
        QStringLiteral(ORVANE_APP_DIR "/DudizURE.emp"));
    const QCommandLineOption goods(
        QStringLiteral("goods"), QStringLiteral("Goods in the shop (default 2000)."), QStringLiteral("n"), "2000");
    parser.addOptions({version, seed, scale, today, years, goods, empty});
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("The database file to make."));
    parser.process(app);

    // --version is answered before the positional arguments are counted, so it needs no output
    // name.
    if (parser.isSet(version)) {
        out << LargeDb::kVersion << Qt::endl;
        return 0;
    }
    // showHelp ends the program with code 2, so the code below can take the first argument without
    // testing for an empty list.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    LargeDb::Options options;
    bool seedOk = false;
    bool scaleOk = false;
    bool yearsOk = false;
    options.seed = parser.value(seed).toULongLong(&seedOk);
    options.scale = parser.value(scale).toDouble(&scaleOk);
    options.years = parser.value(years).toInt(&yearsOk);
    bool goodsOk = false;
    options.goods = parser.value(goods).toInt(&goodsOk);
    // Without --today the date stays invalid, and the generator then takes Clock::today(). A text
    // that is no date gives an invalid QDate too, hence the isSet test in the check below.
    if (parser.isSet(today))
        options.today = QDate::fromString(parser.value(today), Qt::ISODate);
    // Scale and years are tested here for being numbers; their ranges are checked by generate(),
    // which reports them through error and so leads to code 1.
    if (!seedOk || !scaleOk || !yearsOk || !goodsOk || options.goods < 1
        || (parser.isSet(today) && !options.today.isValid())) {
        err << "invalid --seed, --scale, --years, --goods or --today\n";
        return 2;
    }

    const QString output = parser.positionalArguments().constFirst();
    QElapsedTimer timer;
    timer.start();
    QString error;
    const bool ok = LargeDb::generate(
        parser.value(empty), output, options, [&](const QString& line) { out << line << Qt::endl; }, &error);
    if (!ok) {
        err << "failed: " << error << Qt::endl;
        return 1;
    }
    // Sizes are in millions of bytes: 250,000,000 bytes print as 250.0 MB.
    out << QStringLiteral("Made %1 (%2 MB) in %3 s")
               .arg(output)
               .arg(QFileInfo(output).size() / 1e6, 0, 'f', 1)
               .arg(timer.elapsed() / 1000.0, 0, 'f', 1)
        << Qt::endl;
    return 0;
}
