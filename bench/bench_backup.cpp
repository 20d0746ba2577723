// Backup and restore of the large database with a "Data" folder of attachments: ours against the sqlite3
// shell's ".backup" plus "zip -6", and against "unzip" plus "cp", in the same run; and the longest pause of
// the window thread while our backup runs on its worker.
#include "bench/BenchSupport.h"
#include "core/logic/BackupArchive.h"
#include "core/logic/DataRestore.h"
#include "platform/logic/WorkerJob.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>

namespace {

void run(const QString& program, const QStringList& arguments, const QString& folder = {})
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    // Arguments go to the program as a list, without a shell, so spaces and Chinese characters in
    // paths need no quoting.
    p.start(program, arguments);
    // The wait has no time limit, as a large database may take minutes. A program that cannot
    // start, crashes or returns a code other than 0 ends the benchmark, so a failed reference is
    // not reported as a fast one.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        Bench::fail(program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError()));
}

/// Attachments as a shop keeps them: scanned contracts and photos (not compressible) and notes (text).
qint64 makeData(const QString& folder)
{
    // With a fixed seed the attachments have the same bytes in each run, which keeps times and
    // archive sizes comparable.
    QRandomGenerator random(7);
    qint64 total = 0;
    // The 300 files spread over 60 folders, and each third one is text: file 63 becomes 附件63.txt
    // in 客户3, file 64 becomes 附件64.jpg in 客户4. That makes 100 notes and 200 incompressible files
    // of 200,000 to 399,999 bytes.
    for (int i = 0; i < 300; ++i) {
        const QString path = folder + QStringLiteral("/客户%1/").arg(i % 60) + QStringLiteral("附件%1").arg(i)
            + (i % 3 ? QStringLiteral(".jpg") : QStringLiteral(".txt"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray bytes;
        if (i % 3) {
            bytes.resize(200000 + int(random.bounded(200000)));
            for (char& c : bytes)
                c = char(random.bounded(256));
        } else {
            // The number in each sentence is the size reached so far, so no two lines are equal,
            // though the text still compresses well. The last line may carry the file a little
            // past 50,000 bytes.
            while (bytes.size() < 50000)
                bytes += QStringLiteral("第%1次回访：客户对产品满意，下次联系时间另定。\n").arg(bytes.size()).toUtf8();
        }
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            Bench::fail(QStringLiteral("cannot write ") + path);
        total += bytes.size();
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    Bench::quietQt();
    QCoreApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    const QString db = folder.database();
    const QString data = folder.path() + QStringLiteral("Data");
    const QString temp = folder.path() + QStringLiteral("TEMP");
    const QString work = folder.path() + QStringLiteral("work");
    QDir().mkpath(work);
    const qint64 dataSize = makeData(data);
    QTextStream(stdout) << QStringLiteral("Data: 300 files, %1 MB; database %2 MB")
                               .arg(dataSize / 1000000)
                               .arg(QFileInfo(db).size() / 1000000)
                        << Qt::endl;
    const int runs = Bench::runs(3);

    // Backup: ours on a worker while the window thread's timer measures its longest pause.
    const QString archive = work + QStringLiteral("/ours.zip");
    double longestPause = 0;
    const Bench::Figures ours = Bench::measure(
        runs,
        [&] {
            QString error;
            // The worker's function refers to local variables here, which holds because
            // runAndWait() returns only when the job has ended.
            WorkerJob job([&](const WorkerJob::Progress& progress) {
                return BackupArchive::makeBackup(archive, db, data, temp, &error, progress);
            });
            QElapsedTimer sinceTick;
            sinceTick.start();
            QTimer tick;
            // The timer fires on the window thread, so the gap between two ticks shows how long
            // that thread was held up. The interval is 5 ms, so about 5 ms is the floor; the
            // maximum is kept over all runs.
            QObject::connect(&tick, &QTimer::timeout, [&] {
                longestPause = std::max(longestPause, double(sinceTick.nsecsElapsed()) / 1e6);
                sinceTick.restart();
            });
            tick.start(5);
            if (!job.runAndWait())
                Bench::fail(QStringLiteral("backup: ") + error);
        },
        [&] { QFile::remove(archive); });
    const QString reference = work + QStringLiteral("/reference");
    const Bench::Figures shell = Bench::measure(
        runs,
        [&] {
            run(QStringLiteral("sqlite3"), {db, QStringLiteral(".backup '%1/DudizURE.mdb'").arg(reference)});
            // Run from inside the reference folder, so the entry is stored as a bare
            // "DudizURE.mdb". "../reference.zip" is the same file that the next call names in
            // full, and that call adds "Data" to it, giving one archive with both.
            run(QStringLiteral("zip"),
                {QStringLiteral("-6"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("../reference.zip"),
                    QStringLiteral("DudizURE.mdb")},
                reference);
            run(QStringLiteral("zip"),
                {QStringLiteral("-6"), QStringLiteral("-q"), QStringLiteral("-r"),
                    work + QStringLiteral("/reference.zip"), QStringLiteral("Data")},
                folder.path());
        },
        [&] {
            // An old reference.zip must go before each run, because zip would update it instead of
            // starting anew.
            QDir(reference).removeRecursively();
            QDir().mkpath(reference);
            QFile::remove(work + QStringLiteral("/reference.zip"));
        });
    Bench::report(QStringLiteral("backup"), QStringLiteral("snapshot + zip + read back + rename, on a worker"), ours,
        QStringLiteral("sqlite3 .backup + zip -6 -r"), shell);
    QTextStream(stdout) << QStringLiteral("backup.window: longest pause of the window thread %1 ms while ours ran; the "
                                          "reference run on the window thread holds it %2 ms")
                               .arg(longestPause, 0, 'f', 1)
                               .arg(shell.medianMs, 0, 'f', 0)
                        << Qt::endl;
    QTextStream(stdout) << QStringLiteral("backup.size: ours %1 MB, zip -6 %2 MB")
                               .arg(QFileInfo(archive).size() / 1000000.0, 0, 'f', 1)
                               .arg(QFileInfo(work + QStringLiteral("/reference.zip")).size() / 1000000.0, 0, 'f', 1)
                        << Qt::endl;

    // Restore from our archive, with and without the safety archive of the data there.
    QList<double> steps(5, 0.0); // extract and check, safety archive, database beside, rename, Data
    const auto restore = [&](bool safety) {
        DataRestore r(folder.path(), db);
        QString message;
        QElapsedTimer clock;
        // The call passed as ok runs before the body of step does, so the clock has covered it
        // when the time is added. The && chain below stops at the first failure, leaving its
        // reason in message.
        const auto step = [&](int n, bool ok) {
            steps[n] += double(clock.nsecsElapsed()) / 1e6;
            clock.restart();
            return ok;
        };
        clock.start();
        const bool ok = step(0, r.prepare(archive, &message))
            && step(1, !safety || r.makeSafetyArchive(QDateTime::currentDateTime(), &message))
            && step(2, r.writeNewDatabase(&message)) && step(3, r.install(&message))
            && step(4, r.restoreData(&message));
        // The cleaning up counts in the measured total but in none of the steps, so the steps add
        // up to less than the restore's own time.
        r.cleanUp();
        QDir(folder.path() + QStringLiteral("BackLast")).removeRecursively();
        if (!ok)
            Bench::fail(QStringLiteral("restore: ") + message);
    };
    const Bench::Figures restoreOnly = Bench::measure(runs, [&] { restore(false); });
    // Has to be printed before the restore with the safety archive, which adds to the same sums.
    // These are means, the sum over the runs divided by their number, while the report below uses
    // medians.
    QTextStream(stdout) << QStringLiteral(
        "restore.steps (mean ms): extract and check %1, database beside %2, rename %3, Data %4")
                               .arg(steps[0] / runs, 0, 'f', 0)
                               .arg(steps[2] / runs, 0, 'f', 0)
                               .arg(steps[3] / runs, 0, 'f', 1)
                               .arg(steps[4] / runs, 0, 'f', 0)
                        << Qt::endl;
    const Bench::Figures restoreSafe = Bench::measure(runs, [&] { restore(true); });
    const QString unzipped = work + QStringLiteral("/unzipped");
    const Bench::Figures unzipCopy = Bench::measure(
        runs,
        [&] {
            // -o overwrites without asking; a question would leave run() waiting for an answer
            // that does not come.
            run(QStringLiteral("unzip"),
                {QStringLiteral("-q"), QStringLiteral("-o"), archive, QStringLiteral("-d"), unzipped});
            run(QStringLiteral("cp"), {unzipped + QStringLiteral("/DudizURE.mdb"), db});
            // The "/." copies what is inside the folder; without it, cp would put a second "Data"
            // inside the existing one.
            run(QStringLiteral("cp"), {QStringLiteral("-r"), unzipped + QStringLiteral("/Data/."), data});
        },
        [&] { QDir(unzipped).removeRecursively(); });
    Bench::report(QStringLiteral("restore"), QStringLiteral("extract + checks + copy beside + rename + Data"),
        restoreOnly, QStringLiteral("unzip + cp"), unzipCopy);
    Bench::report(QStringLiteral("restore.safe"), QStringLiteral("the same after a safety archive of the data there"),
        restoreSafe, QStringLiteral("unzip + cp"), unzipCopy);
    return 0;
}
