// Transfers with phones and modems on the large database: 5,000 downloaded contacts imported as customers, 10,000
// downloaded messages and 2,000 downloaded calls, each written in one transaction with normalised numbers looked up
// through the customers' number index; the call log of 50,000 records opened; the upload's duplicate check of 5,000
// customers against 5,000 phone contacts; a phone book of 500 slots read over AT from the simulated modem, one index
// at a time with the old pauses and in one range. References: plain inserts through the sqlite3 library, the
// old lookups (LIKE '%…%', per-row counts) measured on a sample and scaled, the sqlite3 shell, the O(n·m) walk.
#include "bench/BenchSupport.h"
#include "core/logic/UnitDM.h"
#include "customers/logic/CustomerPhones.h"
#include "messaging/SearchTel.h"
#include "messaging/logic/CallLogQueries.h"
#include "messaging/logic/ModemStore.h"
#include "messaging/logic/PhoneImports.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/WorkerJob.h"
#include "tests/sim/ModemSimulator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>

using PhoneRecords::Contact;

namespace {

// The stream is made on the first call and then shared, so the lines written here keep their
// order; Qt::endl flushes each result as soon as it is known.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// Gives the highest key in use, or 0 for an empty table through coalesce. Callers take it before
// their first write, so that removeAbove can later tell the bench's own rows from the stored ones.
qint64 maxId(const QString& table, const QString& key)
{
    return Db::scalar(db(), QStringLiteral("select coalesce(max(%1), 0) from %2").arg(key, table)).toLongLong();
}

// Deletes the rows with a key strictly greater than `id`; the row that maxId found stays. Table
// and key names cannot be bound in SQL and are pasted into the text, so pass only fixed names; the
// id is bound.
void removeAbove(const QString& table, const QString& key, qint64 id)
{
    if (!Db::exec(db(), QStringLiteral("delete from %1 where %2 > ?").arg(table, key), {id}))
        Bench::fail(QStringLiteral("cannot empty ") + table);
}

// Mobile numbers of customers of the book, as the phones write them.
QStringList bookMobiles(int count)
{
    QStringList numbers;
    // The length filter matters to formatted(), which cuts at fixed places. Ordering by CustomId
    // gives the same numbers on each run over the same book. A small book gives fewer than
    // `count`, so callers must go by the size of the list.
    QSqlQuery q = Db::query(db(),
        QStringLiteral("select mobileNo from S_CustomInfo where length(mobileNo) = 11 order by CustomId limit ?"),
        {count});
    while (q.next())
        numbers << q.value(0).toString();
    return numbers;
}

// Expects eleven digits: 13912345678 becomes "+86 139 1234 5678". The result never equals the
// stored text, so it can be matched only after normalising.
QString formatted(const QString& mobile)
{
    return QStringLiteral("+86 %1 %2 %3").arg(mobile.left(3), mobile.mid(3, 4), mobile.mid(7));
}

// Plain inserts of `rows` rows through the sqlite3 library in one transaction, rolled back.
void plainInserts(
    Bench::PlainConnection& plain, const QString& sql, int rows, const std::function<QStringList(int)>& values)
{
    // The rollback leaves the table as it was, so repeated runs insert into the same rows and need
    // no clearing step. values(i) is called between BEGIN and ROLLBACK, so building the texts
    // counts in the time.
    plain.run(QStringLiteral("BEGIN"));
    for (int i = 0; i < rows; ++i)
        plain.run(sql, values(i));
    plain.run(QStringLiteral("ROLLBACK"));
}

} // namespace

// The parts run in order on one copy of the database. A part that writes notes the highest key
// first and deletes above it between runs, so that each run starts from the same rows.
int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    // With "offscreen" the call log window can be shown on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Bench::quietQt();
    QApplication app(argc, argv);
    Bench::AppFolder folder(Bench::largeDatabase(argc, argv));
    folder.freshDatabase();
    // Held until the end of main, because db() reaches the connection through DM_ADOConn.
    const auto module = Bench::openDataModule();
    module->setLogUser(1, QStringLiteral("管理员"));
    // Fixes the program's time at noon of the database's own day, so the date given to
    // writeContacts does not depend on when the bench is run. The messages and calls below are
    // dated back from the same day.
    Clock::setFixed(QDateTime(Bench::databaseToday(), QTime(12, 0)));
    const auto areas = PhoneNumbers::AreaCodeSet::fromFile(folder.path() + QStringLiteral("city.xml"));
    QString error;

    // The number index, as the program has it once the caller lookup built it at start.
    {
        QElapsedTimer t;
        t.start();
        if (!PhoneImports::prepareNumberIndex(db(), areas, &error))
            Bench::fail(error);
        out() << QStringLiteral("transfers.index: customers' number index made ready in %1 ms (before the imports, "
                                "as at start)")
                     .arg(t.elapsed())
              << Qt::endl;
    }
    // Counted before any import, so the report names the size of the book that the contacts were
    // written into.
    const int customers = Db::scalar(db(), QStringLiteral("select count(*) from S_CustomInfo")).toInt();
    const int runs = Bench::runs(3);

    // ---- 5,000 contacts: 4,000 new, 1,000 with the mobile of a customer written otherwise.
    {
        const QStringList known = bookMobiles(1000);
        QList<Contact> contacts;
        for (int i = 0; i < 5000; ++i) {
            Contact c;
            c[PhoneRecords::CustomName] = QStringLiteral("导入联系人%1").arg(i);
            c[PhoneRecords::CompanyName] = QStringLiteral("公司%1 & 分店").arg(i % 97);
            // The first contacts reuse customers' numbers in another writing; the rest get new
            // ones, 1234 giving 16600001234. Testing against known.size() keeps a book with fewer
            // than 1,000 mobiles from being read past its end; more contacts are then new.
            c[PhoneRecords::MobileNo]
                = i < known.size() ? formatted(known.at(i)) : QStringLiteral("166%1").arg(i, 8, 10, QChar(u'0'));
            c[PhoneRecords::WorkTel] = QStringLiteral("0571-8%1").arg(i, 7, 10, QChar(u'0'));
            contacts << c;
        }
        // Has to be read before the first run: every customer with a higher CustomId is later
        // deleted as imported.
        const qint64 base = maxId(QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId"));
        PhoneImports::ContactsWritten written;
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                // Each run overwrites `written`, so the report shows the counts of the last one.
                written = PhoneImports::writeContacts(db(), contacts, 1, areas, Clock::today());
                if (!written.ok)
                    Bench::fail(written.error);
            },
            [&] {
                // Without this a second run would meet the contacts of the first. The rows are
                // deleted by plain SQL, past PhoneImports, so the number index is made ready again
                // afterwards, in that order.
                removeAbove(QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId"), base);
                PhoneImports::prepareNumberIndex(db(), areas);
            });
        // A second connection to the same file. SQLite lets only one connection write at a time,
        // so the program's own connection must have finished its transaction by now.
        Bench::PlainConnection plain(folder.database());
        const Bench::Figures reference = Bench::measure(runs, [&] {
            plainInserts(plain,
                QStringLiteral("insert into S_CustomInfo (nodeId, CustomName, CustomCompany, mobileNo, ContactTel) "
                               "values (1, ?, ?, ?, ?)"),
                int(contacts.size()), [&](int i) {
                    // The order follows the question marks: name, company, mobile, work number.
                    // nodeId is the constant 1 and takes no value.
                    const Contact& c = contacts.at(i);
                    return QStringList {c[PhoneRecords::CustomName], c[PhoneRecords::CompanyName],
                        c[PhoneRecords::MobileNo], c[PhoneRecords::WorkTel]};
                });
        });
        Bench::report(QStringLiteral("transfers.contacts"),
            QStringLiteral("5,000 contacts into %1 customers (%2 added, %3 duplicates), one transaction")
                .arg(customers)
                .arg(written.added)
                .arg(written.duplicates),
            ours, QStringLiteral("sqlite3 library: 5,000 plain inserts in one transaction"), reference);
        // The old way: a count per row, "name and ContactTel like '%phone%'", over the whole book.
        const Bench::Figures partSample = Bench::measure(1, [&] {
            // A pattern that starts with % cannot be searched through an ordinary index, so the
            // cost of each count grows with the book. A hundred rows are enough to scale from.
            for (int i = 0; i < 100; ++i) {
                plain.run(
                    QStringLiteral("select count(*) from S_CustomInfo where CustomName = ? and ContactTel like ?"),
                    {contacts.at(i)[PhoneRecords::CustomName],
                        QLatin1Char('%') + contacts.at(i)[PhoneRecords::WorkTel] + QLatin1Char('%')});
            }
        });
        // 5,000 rows are 50 samples of 100, and the division by 1000 turns milliseconds into
        // seconds: a sample of 1,200 ms is reported as about 60.0 s.
        out() << QStringLiteral("transfers.contacts.part: the old per-row count with LIKE '%…%': 100 rows %1 ms, "
                                "5,000 rows about %2 s")
                     .arg(partSample.medianMs, 0, 'f', 1)
                     .arg(partSample.medianMs * 50 / 1000, 0, 'f', 1)
              << Qt::endl;
        // Clears what the last run may have left, so that the parts below see the original
        // customers and an index that fits them.
        removeAbove(QStringLiteral("S_CustomInfo"), QStringLiteral("CustomId"), base);
        PhoneImports::prepareNumberIndex(db(), areas);
    }

    // ---- 10,000 messages from customers and from others, 37 s apart.
    {
        const QStringList known = bookMobiles(3000);
        QList<PhoneImports::Message> messages;
        const QDateTime start(Bench::databaseToday().addDays(-30), QTime(8, 0));
        for (int i = 0; i < 10000; ++i) {
            // Even messages come from customers, odd ones from made-up numbers such as
            // 13000000001. With 3,000 known numbers the even i reach only the even positions, so
            // 1,500 senders repeat: message 3000 has the sender of message 0. The isEmpty test
            // also prevents a remainder by zero.
            const QString sender = i % 2 == 0 && !known.isEmpty() ? QStringLiteral("+86") + known.at(i % known.size())
                                                                  : QStringLiteral("13%1").arg(i, 9, 10, QChar(u'0'));
            // The number in the text and the growing time keep any two messages from being equal.
            // At 37 s apart the 10,000 messages span a little over four days. The emoji lies
            // outside the 16-bit range, so it takes a surrogate pair in QString and four bytes in
            // UTF-8.
            messages.append({sender, start.addSecs(37 * i), QStringLiteral("下载的短信%1 😀").arg(i)});
        }
        const qint64 base = maxId(QStringLiteral("Receive_Sms"), QStringLiteral("sms_id"));
        PhoneImports::MessagesWritten written;
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                written = PhoneImports::writeMessages(db(), messages, areas);
                if (!written.ok)
                    Bench::fail(written.error);
            },
            [&] { removeAbove(QStringLiteral("Receive_Sms"), QStringLiteral("sms_id"), base); });
        Bench::PlainConnection plain(folder.database());
        const Bench::Figures reference = Bench::measure(runs, [&] {
            plainInserts(plain,
                QStringLiteral("insert into Receive_Sms (MobileNo, sms_time, sms_content) values (?, ?, ?)"),
                int(messages.size()), [&](int i) {
                    // The plain connection binds texts, so the time is first put into text by
                    // DbDates.
                    return QStringList {messages.at(i).sender, DbDates::text(messages.at(i).time), messages.at(i).text};
                });
        });
        Bench::report(QStringLiteral("transfers.messages"),
            QStringLiteral("10,000 messages (%1 added), one transaction").arg(written.added), ours,
            QStringLiteral("sqlite3 library: 10,000 plain inserts in one transaction"), reference);
        removeAbove(QStringLiteral("Receive_Sms"), QStringLiteral("sms_id"), base);
    }

    // ---- 2,000 calls among the stored ones of the last weeks.
    QList<PhoneImports::Call> calls;
    {
        const QStringList known = bookMobiles(1500);
        const QDateTime start(Bench::databaseToday().addDays(-14), QTime(8, 0));
        for (int i = 0; i < 2000; ++i) {
            // Two calls in three come from customers, and every third has a number such as
            // 057180000002. With 1,500 known numbers call 1500 repeats the number of call 0,
            // 145,500 seconds later.
            const QString number = i % 3 != 2 && !known.isEmpty() ? known.at(i % known.size())
                                                                  : QStringLiteral("0571%1").arg(80000000 + i);
            // The kind is worked out from a code of 1 to 3 and the same text that is stored as the
            // last field. Since 300 is a multiple of 3, the text "0" always comes with code 1.
            calls.append({number, start.addSecs(97 * i), PhoneImports::callKindOf(1 + i % 3, QString::number(i % 300)),
                QString::number(i % 300)});
        }
        const qint64 base = maxId(QStringLiteral("S_TelRecord"), QStringLiteral("TelRecordID"));
        PhoneImports::CallsWritten written;
        const Bench::Figures ours = Bench::measure(
            runs,
            [&] {
                written = PhoneImports::writeCalls(db(), calls, areas);
                if (!written.ok)
                    Bench::fail(written.error);
            },
            [&] { removeAbove(QStringLiteral("S_TelRecord"), QStringLiteral("TelRecordID"), base); });
        // The old way per call: the duplicate select over every record of the number and the LIKE scan of the
        // book, on 20 calls.
        Bench::PlainConnection plain(folder.database());
        const Bench::Figures sample = Bench::measure(1, [&] {
            // These are the first 20 calls of the list, each with both old statements, so one
            // sample stands for a hundredth of the 2,000 calls.
            for (int i = 0; i < 20; ++i) {
                const QString n = calls.at(i).number;
                plain.run(QStringLiteral("select * from S_TelRecord where (strftime('%s', ?) - strftime('%s', "
                                         "userDefField10)) < 68 and userDefField1 = ?"),
                    {DbDates::text(calls.at(i).time), n});
                plain.run(QStringLiteral("select * from S_CustomInfo where (mobileNo like ?) or (ContactTel like ?)"),
                    {QLatin1Char('%') + n + QLatin1Char('%'), QLatin1Char('%') + n + QLatin1Char('%')});
            }
        });
        // Only the median and the minimum are multiplied, 2,000 / 20 = 100; `sample` itself keeps
        // the measured times.
        Bench::Figures scaled = sample;
        scaled.medianMs *= 100;
        scaled.minMs *= 100;
        Bench::report(QStringLiteral("transfers.calls"),
            QStringLiteral("2,000 calls (%1 added, %2 duplicates), one transaction")
                .arg(written.added)
                .arg(written.duplicates),
            ours, QStringLiteral("the old lookups (duplicate select, LIKE '%…%' scan) on 20 calls, times 100"),
            scaled);
    }

    // ---- The call log, 50,000 records and more, opened.
    {
        // Counted here and not assumed, because the part above writes to the same table.
        const int records = Db::scalar(db(), QStringLiteral("select count(*) from S_TelRecord")).toInt();
        const Bench::Figures ours = Bench::measure(Bench::runs(10), [&] {
            // A new window for each run, so building and destroying it both count in the time.
            // processEvents lets the pending show and paint events run before the window is
            // deleted.
            auto* log = new TFSearchTel;
            log->show();
            QApplication::processEvents();
            delete log;
        });
        const CallLogQueries::Statement s = CallLogQueries::select({});
        // The statement goes in twice: once as a subquery to be counted, once for the first 200
        // rows. TelRecordID decides between calls with the same time, so the page has a fixed
        // order.
        const Bench::Figures shell = Bench::measureShell(
            Bench::runs(10), [&] { return folder.database(); },
            QStringLiteral("SELECT count(*) FROM (%1); %1 ORDER BY CallTime DESC, TelRecordID LIMIT 200;").arg(s.sql));
        Bench::report(QStringLiteral("transfers.calllog"),
            QStringLiteral("call log of %1 records opened and shown").arg(records), ours,
            QStringLiteral("sqlite3 shell: the count and the first page"), shell);
    }

    // ---- The upload's duplicate check: 5,000 customers against 5,000 phone contacts.
    {
        const QStringList known = bookMobiles(5000);
        QList<Contact> list;
        QList<Contact> phone;
        for (int i = 0; i < 5000; ++i) {
            Contact row;
            row[PhoneRecords::CustomName] = QStringLiteral("客户%1").arg(i);
            // value() falls back to a made-up 166 number where the book has fewer than 5,000
            // mobiles, so the list always has its full length.
            row[PhoneRecords::MobileNo] = known.value(i, QStringLiteral("166%1").arg(i, 8, 10, QChar(u'0')));
            list << row;
            Contact contact;
            contact[PhoneRecords::CustomName] = QStringLiteral("联系人%1").arg(i);
            // Contact i with an even i has the number of row i written with +86 and spaces, which
            // gives 2,500 contacts to be found by normalising. The odd ones get numbers that start
            // with 177.
            contact[PhoneRecords::MobileNo] = i % 2 == 0 ? formatted(row[PhoneRecords::MobileNo])
                                                         : QStringLiteral("177%1").arg(i, 8, 10, QChar(u'0'));
            phone << contact;
        }
        int found = 0;
        const Bench::Figures ours
            = Bench::measure(runs, [&] { found = int(PhoneImports::alreadyOnPhone(list, phone, areas).size()); });
        // The old walk: every contact against every row, exact texts.
        const Bench::Figures walk = Bench::measure(1, [&] {
            // The walk removes rows, so it works on a copy and leaves `list` whole. The formatted
            // numbers never equal the eleven-character ones as exact texts, so those contacts walk
            // all the remaining rows without a match.
            QList<Contact> rows = list;
            for (const Contact& c : phone) {
                // Going from the end means that removeAt shifts only rows already visited, so no
                // row is skipped.
                for (qsizetype r = rows.size() - 1; r >= 0; --r) {
                    if (rows.at(r)[PhoneRecords::MobileNo] == c[PhoneRecords::MobileNo])
                        rows.removeAt(r);
                }
            }
        });
        Bench::report(QStringLiteral("transfers.upload.check"),
            QStringLiteral("5,000 customers against 5,000 contacts (%1 on the phone), hashed and normalised")
                .arg(found),
            ours, QStringLiteral("the nested O(n·m) walk of exact texts"), walk);
    }

    // ---- A phone book of 500 slots (300 entries with gaps) over AT from the simulated modem.
    {
        ModemSimulator modem;
        if (!modem.start())
            Bench::fail(modem.error());
        modem.send(QStringLiteral("pb-size SM 500"));
        for (int i = 1; i <= 500; ++i) {
            // Leaves gaps at the multiples of 5 and 7: 100 + 71 - 14 = 157 slots stay empty and
            // 343 are filled.
            if (i % 5 == 0 || i % 7 == 0)
                continue;
            // The first arg replaces both places of %1, so slot 3 becomes "pb-entry SM 3
            // 13900000003 联系人3".
            modem.send(QStringLiteral("pb-entry SM %1 139%2 联系人%1").arg(i).arg(i, 8, 10, QChar(u'0')));
        }
        // Opened once and used by both reads, so opening the port counts in neither time.
        SerialSession session(QStringLiteral("phone"));
        if (!session.open(modem.portPath(), 115200, &error))
            Bench::fail(error);
        const QString file = folder.database();
        int read = 0;
        // Runs `work` in a WorkerJob with a link and a database connection of its own. `read` and
        // `answered` are captured by reference and used right after the call, which relies on
        // runAndWait returning only when the job is done.
        const auto onWorker = [&](const std::function<void(ModemLink&, const QSqlDatabase&)>& work) {
            WorkerJob job([&](const WorkerJob::Progress&) {
                {
                    // Opened inside the job because Qt allows a database connection to be used
                    // only in the thread that created it.
                    Db::open(QStringLiteral("bench-modem"), file, Db::OpenMode::ReadWrite);
                    ModemLink link(&session, nullptr);
                    work(link, Db::connection(QStringLiteral("bench-modem")));
                }
                // Comes after the inner block, so the link and the connection handle given to
                // `work` are gone by then; Qt warns when a connection is removed while still in
                // use.
                Db::close(QStringLiteral("bench-modem"));
                return true;
            });
            job.runAndWait();
        };
        QElapsedTimer t;
        t.start();
        onWorker([&](ModemLink& link, const QSqlDatabase& connection) {
            // The quotation marks are part of the argument, as AT commands write a storage name;
            // the simulator above takes it bare.
            const ModemStore::PhoneBookRead got = ModemStore::downLoadPbNew(link, connection, QStringLiteral("\"SM\""));
            read = int(got.entries.size());
        });
        // Includes starting the job and opening and closing its connection. The old loop goes
        // through the same onWorker, so both times carry that cost.
        const qint64 range = t.elapsed();
        // The old loop: 200 ms, then "AT+CPBR=" + index, for every index of the range.
        int answered = 0;
        t.start();
        onWorker([&](ModemLink& link, const QSqlDatabase&) {
            // Chosen once before the loop: under UCS2 the modem gives texts as hexadecimal 16-bit
            // units, which can carry the Chinese names.
            link.isOK("AT+CSCS=\"UCS2\"\r");
            for (int i = 1; i <= 500; ++i) {
                // The pauses alone come to 500 × 200 ms = 100 s, whatever the modem's speed.
                link.sleep(200);
                // Counts the replies that ended well, not the entries in them, so it need not
                // equal `read`.
                if (link.at("AT+CPBR=" + QByteArray::number(i) + "\r").ok())
                    ++answered;
            }
        });
        const qint64 oneByOne = t.elapsed();
        // The ratio is the range read over the old loop, so smaller is better: 500 ms against
        // 100,000 ms prints 0.005. qMax keeps the divisor at 1 or more.
        out() << QStringLiteral("transfers.phonebook: 500 slots (%1 entries) read in one range %2 ms | the old read "
                                "one index at a time with 200 ms pauses (%3 answered) %4 ms | ratio %5")
                     .arg(read)
                     .arg(range)
                     .arg(answered)
                     .arg(oneByOne)
                     .arg(double(range) / double(qMax<qint64>(1, oneByOne)), 0, 'f', 3)
              << Qt::endl;
    }
    return 0;
}
