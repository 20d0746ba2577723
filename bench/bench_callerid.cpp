// Caller id on the large database: from the last byte of a caller-id text written on the caller-id port (a
// pseudo-terminal) to the caller's card shown, over 50 calls of different customers, against the old raw lookup
// ("contains", LIKE '%…%') in the sqlite3 shell; the building of the number index once; memory and CPU time of an
// hour of recording, fed faster than real time from a generated tone, against sox writing the same hour.
#include "bench/BenchSupport.h"
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/logic/CustomerPhones.h"
#include "followup/MySch.h"
#include "messaging/IncomingCalls.h"
#include "messaging/MessagingCommands.h"
#include "messaging/SmsState.h"
#include "messaging/logic/CallRecording.h"
#include "messaging/logic/LocalNetwork.h"
#include "messaging/logic/ScreenNumbers.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "tests/messaging/PtyPeer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

void closeCards()
{
    QList<QPointer<TFEditPerson>> cards;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* card = qobject_cast<TFEditPerson*>(w))
            cards << card;
    }
    for (const QPointer<TFEditPerson>& card : cards)
        delete card.data();
    QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    const auto module = Bench::openDataModule();
    module->setLogUser(1, QStringLiteral("管理员"));
    Clock::setFixed(QDateTime(Bench::databaseToday(), QTime(12, 0)));
    const QSqlDatabase db = module->ADOConn();

    // The number index, built once on a book that never had it (as after the upgrade).
    {
        const auto areas = PhoneNumbers::AreaCodeSet::fromFile(folder.path() + QStringLiteral("city.xml"));
        const double cpu = (Bench::cpuMs() / 1000);
        QElapsedTimer t;
        t.start();
        QString error;
        int read = 0;
        if (!CustomerPhones::prepare(db, &error) || !CustomerPhones::update(db, areas, &error, &read))
            Bench::fail(error);
        const qint64 ms = t.elapsed();
        const Bench::Figures shell = Bench::measureShell(
            3, [&] { return folder.database(); },
            QStringLiteral("SELECT CustomId, mobileNo, ContactTel FROM S_CustomInfo;"));
        out() << QStringLiteral("callerid.index: number index of %1 customers (%2 numbers) built in %3 ms (%4 s CPU); "
                                "sqlite3 shell reading every customer's numbers %5 ms")
                     .arg(read)
                     .arg(Db::scalar(db, QStringLiteral("select count(*) from S_CustomPhone")).toInt())
                     .arg(ms)
                     .arg((Bench::cpuMs() / 1000) - cpu, 0, 'f', 2)
                     .arg(shell.medianMs, 0, 'f', 1)
              << Qt::endl;
    }

    // The screen dial's classification of a captured page of 100 KB (a long web page of orders), against the bare
    // scan for digit runs that it starts with.
    {
        QString page;
        for (int i = 0; page.size() < 100000; ++i)
            page += QStringLiteral("订单%1 收货人：张三 电话：0571-8765%2 手机1390000%3 QQ:1234%4 地址：杭州市西湖区 ")
                        .arg(i)
                        .arg(i % 10000, 4, 10, QLatin1Char('0'))
                        .arg(i % 10000, 4, 10, QLatin1Char('0'))
                        .arg(i);
        const auto areas = PhoneNumbers::AreaCodeSet::fromFile(folder.path() + QStringLiteral("city.xml"));
        int rows = 0;
        const Bench::Figures capture
            = Bench::measure(Bench::runs(20), [&] { rows = int(ScreenNumbers::capture(page, areas).size()); });
        static const QRegularExpression digits(QStringLiteral("[0-9]+"));
        const Bench::Figures scan = Bench::measure(Bench::runs(20), [&] {
            int runs = 0;
            for (auto it = digits.globalMatch(page); it.hasNext(); it.next())
                ++runs;
        });
        Bench::report(QStringLiteral("screendial.capture"),
            QStringLiteral("numbers of a %1-character page (%2 rows)").arg(page.size()).arg(rows), capture,
            QStringLiteral("QRegularExpression: every digit run of the page"), scan);
    }

    // The caller-id modem is this program's own pseudo-terminal: the bytes written are the ones timed.
    PtyPeer modem;
    Db::exec(db,
        QStringLiteral("update S_ComSetup set TelPort = ?, TelRate = '1200', PortType3 = '专用猫', "
                       "IsShowTel = 0, IsAutoRecieve = 0, userDefField4 = '否', Comport = ''"),
        {modem.slavePath()});
    module->SelectComSetup();
    MessagingCommands::install();
    FMySch = new TFMySch;
    FMainFrm = new TFMainFrm;
    TFSmsState::Options options;
    options.deviceLibraries = {QStringLiteral("/nonexistent/libQVCIDDLL.so")};
    options.localAddresses = [] {
        return QList<LocalAddress> {
            {QHostAddress(QStringLiteral("127.10.0.1")), QHostAddress(QStringLiteral("127.10.0.255"))}};
    };
    Clock::setTimeScale(0.05);
    auto* outbox = new TFSmsState(nullptr, options);
    FSmsState = outbox;
    QSignalSpy setUp(outbox, &TFSmsState::setupFinished);
    if (!setUp.wait(20000))
        Bench::fail(QStringLiteral("the device set-up did not end"));
    Clock::setTimeScale(1.0);

    // Fifty customers with a landline written with its area code, spread over the book.
    QStringList callers;
    QStringList keys;
    const auto areas = PhoneNumbers::AreaCodeSet::fromFile(folder.path() + QStringLiteral("city.xml"));
    QSqlQuery q = Db::query(
        db, QStringLiteral("select ContactTel from S_CustomInfo where ContactTel like '0%-%' order by CustomId"));
    for (int row = 0; q.next() && callers.size() < 50; ++row) {
        if (row % 271 != 0)
            continue;
        const QString tel = q.value(0).toString().section(QLatin1Char(' '), 0, 0);
        const QString number = QString(tel).remove(QLatin1Char('-'));
        // A number of exactly one customer opens his card (several would open the list).
        if (CustomerPhones::customersOf(db, PhoneNumbers::normalise(number, areas)).size() != 1)
            continue;
        callers << number;
        keys << tel.section(QLatin1Char('-'), 1);
    }
    q.finish();
    if (callers.size() < 50)
        Bench::fail(QStringLiteral("fewer than 50 customers with a landline"));

    int call = 0;
    int found = 0;
    QSignalSpy shown(outbox->incomingCalls(), &IncomingCalls::callerShown);
    const Bench::Figures popup = Bench::measure(
        int(callers.size()),
        [&] {
            shown.clear();
            modem.send("\r\nNUM=" + callers[call].toLatin1() + "\r\n");
            while (shown.isEmpty())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            // The card painted.
            QApplication::processEvents();
            found += shown.first().at(1).toInt() == 1 ? 1 : 0;
            ++call;
        },
        [&] { closeCards(); });
    closeCards();
    // The old lookup: the key anywhere in either number, a scan of the book.
    const QString key = keys[keys.size() / 2];
    const Bench::Figures shell = Bench::measureShell(
        10, [&] { return folder.database(); },
        QStringLiteral("SELECT * from S_CustomInfo where (mobileNo like '%%1%') or (ContactTel like '%%1%');")
            .arg(key));
    // The lookup alone, against the same "contains" statement on a plain connection of the sqlite3 library.
    int lookup = 0;
    const Bench::Figures ours = Bench::measure(int(callers.size()), [&] {
        CustomerPhones::update(db, areas);
        CustomerPhones::customersOf(db, PhoneNumbers::normalise(callers[lookup++], areas));
    });
    Bench::PlainConnection plain(folder.database());
    int plainRun = 0;
    const Bench::Figures contains = Bench::measure(int(keys.size()), [&] {
        const QString k = QLatin1Char('%') + keys[plainRun++] + QLatin1Char('%');
        plain.run(QStringLiteral("SELECT * from S_CustomInfo where (mobileNo like ?) or (ContactTel like ?)"), {k, k});
    });
    Bench::report(QStringLiteral("callerid.lookup"),
        QStringLiteral("whole-number lookup through the index, 50 numbers"), ours,
        QStringLiteral("sqlite3 library: the raw \"contains\" statement, same 50 numbers"), contains);
    Bench::report(QStringLiteral("callerid.popup"),
        QStringLiteral("NUM= on the caller-id port to the card shown, %1 calls (%2 opened exactly one card)")
            .arg(callers.size())
            .arg(found),
        popup, QStringLiteral("sqlite3 shell: the raw \"contains\" lookup of one number"), shell);

    // A chatty modem for an hour: three status lines ten times a second and, every minute, noise without a line end,
    // written as fast as the port reads them. The port's buffer holds at most one partial line.
    {
        int lines = 0;
        const QMetaObject::Connection counting
            = QObject::connect(outbox, &TFSmsState::callerIdLine, [&lines] { ++lines; });
        const long before = Bench::residentKb();
        long peak = before;
        QElapsedTimer t;
        t.start();
        const QByteArray status = "\r\n^RSSI:18\r\n^MODE:5,4\r\n+CMTI: \"SM\",1\r\n";
        const auto write = [&](const QByteArray& bytes) {
            modem.send(bytes);
            // The port reads what was written before more comes.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        for (int second = 0; second < 3600; ++second) {
            if (second % 60 == 0)
                write(QByteArray(3000, 'x'));
            for (int i = 0; i < 10; ++i)
                write(status);
            if (second % 100 == 0)
                peak = qMax(peak, Bench::residentKb());
        }
        for (int i = 0; i < 50 && lines < 3600 * 30; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        peak = qMax(peak, Bench::residentKb());
        QObject::disconnect(counting);
        out() << QStringLiteral("callerid.chatter: an hour of a chatty modem through the caller-id port (%1 of %2 "
                                "status lines read, 60 runs of noise) in %3 ms; resident memory %4 kB before, peak %5 "
                                "kB (+%6 kB)")
                     .arg(lines)
                     .arg(3600 * 30)
                     .arg(t.elapsed())
                     .arg(before)
                     .arg(peak)
                     .arg(peak - before)
              << Qt::endl;
    }
    delete outbox;
    delete FMainFrm.data();
    delete FMySch.data();

    // An hour of recording, fed from a generated 440 Hz tone as fast as the encoder takes it.
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("hour.ogg"));
        CallRecording::setSource([] { return std::make_unique<ToneSource>(440, PcmSource::Format {}, 3600, 0); }, {});
        CallRecording recording;
        const long before = Bench::residentKb();
        long peak = before;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak = qMax(peak, Bench::residentKb()); });
        sampler.start(50);
        QSignalSpy ended(&recording, &CallRecording::endedByItself);
        const double cpu = (Bench::cpuMs() / 1000);
        QElapsedTimer t;
        t.start();
        QString error;
        if (!recording.start(file, &error))
            Bench::fail(error);
        if (!ended.wait(600000))
            Bench::fail(QStringLiteral("the hour did not end"));
        const double seconds = t.elapsed() / 1000.0;
        const double used = (Bench::cpuMs() / 1000) - cpu;
        peak = qMax(peak, Bench::residentKb());
        const long after = Bench::residentKb();
        const qint64 size = QFileInfo(file).size();

        QElapsedTimer s;
        s.start();
        const QString soxFile = dir.filePath(QStringLiteral("sox.ogg"));
        QProcess::execute(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("11025"), QStringLiteral("-c"),
                QStringLiteral("1"), soxFile, QStringLiteral("synth"), QStringLiteral("3600"), QStringLiteral("sine"),
                QStringLiteral("440")});
        const double soxSeconds = s.elapsed() / 1000.0;
        out() << QStringLiteral("recording.hour: 3600 s of 11025 Hz mono fed %1 times faster than real time in %2 s; "
                                "resident memory %3 kB before, peak %4 kB (+%5 kB), %6 kB after; %7 s CPU (%8 % of a "
                                "core in real time); file %9 kB (%10 kb/s)")
                     .arg(3600 / seconds, 0, 'f', 0)
                     .arg(seconds, 0, 'f', 1)
                     .arg(before)
                     .arg(peak)
                     .arg(peak - before)
                     .arg(after)
                     .arg(used, 0, 'f', 1)
                     .arg(100 * used / 3600, 0, 'f', 2)
                     .arg(size / 1000)
                     .arg(size * 8 / 3600.0 / 1000, 0, 'f', 1)
              << Qt::endl;
        out() << QStringLiteral("recording.hour reference: sox writing the same hour of tone to Ogg Vorbis in %1 s, "
                                "file %2 kB")
                     .arg(soxSeconds, 0, 'f', 1)
                     .arg(QFileInfo(soxFile).size() / 1000)
              << Qt::endl;
        CallRecording::setSource({}, {});
    }
    DM_ADOConn = nullptr;
    return 0;
}
