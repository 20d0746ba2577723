// Finding a customer and opening his card on the large database: the main window's quick search per keystroke ("1",
// "张" and a 4-character text) through the real box, against the same search as SQL in the sqlite3 shell; the quick
// search copy's load time and the resident memory it adds; a card reader's swipe (burst and Enter) to the card shown,
// against the number's lookup in the shell; the card of the customer with the most sale lines (the sales tab filled)
// against the sale statement in the shell; and the card's duplicate check of a typed mobile or telephone number.
#include "bench/BenchSupport.h"
#include "core/CardReader.h"
#include "core/MainUnit.h"
#include "core/QuickSearchBox.h"
#include "core/logic/QuickSearch.h"
#include "core/logic/UnitDM.h"
#include "customers/CustomerCommands.h"
#include "customers/EditPerson.h"
#include "customers/logic/AreaAids.h"
#include "followup/MySch.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTextStream>
#include <QTimer>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

/// The ten columns of the quick search, searched for `s` as the box searches them, as one SQL statement.
QString quickSearchSql(const QString& s)
{
    const QString u = QuickSearchCache::latinUpper(s).replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral(
        "SELECT CustomId, CustomNo, CustomName, CustomCompany, CustomCity, mobileNo, ContactTel, userDefField1, "
        "NAMEPY, "
        "COMPANYPY FROM S_CustomInfo WHERE instr(upper(NAMEPY), '%1') > 0 OR instr(upper(COMPANYPY), '%1') > 0 "
        "OR instr(upper(CustomNo), '%1') > 0 OR instr(ContactTel, '%1') > 0 OR instr(mobileNo, '%1') > 0 "
        "OR instr(userDefField1, '%1') > 0 OR instr(upper(CustomName), '%1') > 0 "
        "OR instr(upper(CustomCompany), '%1') > 0;")
        .arg(u);
}

/** Notes when a customer card is first shown, and closes it once the event loop runs again. */
class CardWatch : public QObject
{
public:
    QElapsedTimer clock;
    qint64 shownAt = -1;
    int customId = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && shownAt < 0) {
            if (auto* card = qobject_cast<TFEditPerson*>(watched)) {
                // Painted: the first paint of the card comes before anything else queued now.
                QApplication::processEvents();
                shownAt = clock.nsecsElapsed() / 1000;
                customId = card->currentCustomId();
                QTimer::singleShot(0, card, [card] { card->close(); });
            }
        }
        return false;
    }
};

void key(QWidget* target, int code, const QString& text, ulong ms)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    press.setTimestamp(ms);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    release.setTimestamp(ms);
    QApplication::sendEvent(target, &release);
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
    const int customers = Db::scalar(db, QStringLiteral("select count(*) from S_CustomInfo")).toInt();

    // The copy of the quick search: load time and the memory it keeps.
    {
        const long before = Bench::residentKb();
        auto cache = std::make_unique<QuickSearchCache>();
        QString error;
        if (!cache->load(db, &error))
            Bench::fail(error);
        const long after = Bench::residentKb();
        const Bench::Figures load = Bench::measure(Bench::runs(5), [&] { cache->load(db); });
        const Bench::Figures shell = Bench::measureShell(
            3, [&] { return folder.database(); },
            QStringLiteral("SELECT CustomId, CustomNo, CustomName, CustomCompany, CustomCity, mobileNo, ContactTel, "
                           "userDefField1, NAMEPY, COMPANYPY FROM S_CustomInfo;"));
        Bench::report(QStringLiteral("quicksearch.load"), QStringLiteral("copy of %1 customers").arg(cache->size()),
            load, QStringLiteral("sqlite3 shell reading the same ten columns"), shell);
        out() << QStringLiteral("quicksearch.memory: %1 customers keep %2 MB resident (%3 bytes a customer)")
                     .arg(cache->size())
                     .arg(double(after - before) / 1024, 0, 'f', 1)
                     .arg(cache->size() > 0 ? (after - before) * 1024 / cache->size() : 0)
              << Qt::endl;
    }

    FMySch = new TFMySch;
    FMySch->store().setAlarmTimerEnabled(false);
    CustomerCommands::install();
    FMainFrm = new TFMainFrm;
    FMainFrm->show();
    QApplication::processEvents();
    // Keys typed at a person's pace: no burst for the card reader.
    FMainFrm->cardReader()->setClock([t = qint64(0)]() mutable { return t += 1000; });
    auto* box = FMainFrm->findChild<QLineEdit*>(QStringLiteral("edtPY"));
    if (!box || !box->isEnabled())
        Bench::fail(QStringLiteral("no quick search box"));
    QuickSearchBox* quick = FMainFrm->quickSearch();
    // The main window reads the copy on a worker as it starts: the keystrokes here are timed once it is there.
    while (quick->isReading())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    box->setFocus();

    // One keystroke: the key into the box, the hits counted, the drop-down painted.
    Bench::PlainConnection plain(folder.database());
    plain.addProgramFunctions();
    struct Case
    {
        QString name;
        QString before; // already in the box
        QString typed; // the keystroke timed
    };
    for (const Case& c : {Case {QStringLiteral("\"1\""), QString(), QStringLiteral("1")},
             Case {QStringLiteral("\"张\""), QString(), QStringLiteral("张")},
             Case {QStringLiteral("4 characters \"1391\""), QStringLiteral("139"), QStringLiteral("1")},
             Case {QStringLiteral("4 characters \"ZHAN\""), QStringLiteral("ZHA"), QStringLiteral("N")}}) {
        int hits = 0;
        const Bench::Figures ours = Bench::measure(
            Bench::runs(10),
            [&] {
                if (c.typed.at(0).unicode() < 128) {
                    key(box,
                        c.typed.at(0).isDigit() ? Qt::Key_0 + c.typed.at(0).digitValue()
                                                : Qt::Key_A + (c.typed.at(0).toLatin1() - 'A'),
                        c.typed, 0);
                } else {
                    QInputMethodEvent commit;
                    commit.setCommitString(c.typed);
                    QApplication::sendEvent(box, &commit);
                }
                QApplication::processEvents();
                hits = quick->hits()->rowCount();
            },
            [&] {
                box->setText(c.before);
                QApplication::processEvents();
            });
        const QString text = c.before + c.typed;
        if (text != box->text())
            Bench::fail(QStringLiteral("the box holds %1, not %2").arg(box->text(), text));
        const Bench::Figures shell = Bench::measureShell(
            Bench::runs(5), [&] { return folder.database(); }, quickSearchSql(text));
        const Bench::Figures library = Bench::measure(Bench::runs(5), [&] { plain.run(quickSearchSql(text)); });
        Bench::report(QStringLiteral("quicksearch.keystroke"),
            QStringLiteral("%1 in the box, %2 hits of %3").arg(c.name).arg(hits).arg(customers), ours,
            QStringLiteral("the same search as SQL, sqlite3 shell"), shell);
        Bench::report(QStringLiteral("quicksearch.keystroke"), QStringLiteral("%1 (again)").arg(c.name), ours,
            QStringLiteral("the same SQL on a plain sqlite3 connection in process"), library);
    }
    box->clear();
    QApplication::processEvents();

    // A swipe: eight digits 10 ms apart on the events' own clock and Enter, to the member's card shown.
    {
        QStringList numbers;
        QSqlQuery q = Db::query(db,
            QStringLiteral("select CustomNo from S_CustomInfo where length(CustomNo) >= 6 group by CustomNo "
                           "having count(*) = 1 order by CustomNo"));
        for (int row = 0; q.next() && numbers.size() < 30; ++row) {
            if (row % 997 == 0)
                numbers << q.value(0).toString();
        }
        q.finish();
        if (numbers.size() < 10)
            Bench::fail(QStringLiteral("too few members with a number of their own"));
        CardWatch watch;
        app.installEventFilter(&watch);
        ulong eventClock = 100000000;
        int swipe = 0;
        int opened = 0;
        const Bench::Figures ours = Bench::measure(int(numbers.size()), [&] {
            const QString number = numbers[swipe++];
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : FMainFrm.data();
            watch.shownAt = -1;
            watch.clock.start();
            for (QChar ch : number) {
                key(target, ch.isDigit() ? Qt::Key_0 + ch.digitValue() : Qt::Key_A, QString(ch), eventClock);
                eventClock += 10;
            }
            key(target, Qt::Key_Return, QStringLiteral("\r"), eventClock);
            eventClock += 100000;
            while (watch.shownAt < 0 && watch.clock.elapsed() < 5000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            if (watch.shownAt < 0)
                Bench::fail(QStringLiteral("no card for %1").arg(number));
            ++opened;
            QApplication::processEvents();
        });
        app.removeEventFilter(&watch);
        // The measure is the whole swipe; the card's own time to show is what the watch saw.
        const Bench::Figures shell = Bench::measureShell(
            Bench::runs(10), [&] { return folder.database(); },
            QStringLiteral("SELECT CustomId FROM S_CustomInfo WHERE CustomNo = '%1';").arg(numbers.first()));
        Bench::report(QStringLiteral("cardreader.swipe"),
            QStringLiteral("burst and Enter to the card shown, %1 members").arg(opened), ours,
            QStringLiteral("sqlite3 shell: the number's lookup"), shell);
    }

    // The card of the customer with the most sale lines, its sales tab filled, against one without sales.
    {
        QSqlQuery q = Db::query(db,
            QStringLiteral(
                "select m.CustomID, count(*) c from S_SaleMaster m join S_SaleSlave s on s.SaleNo = m.SaleNo "
                "group by m.CustomID order by c desc limit 1"));
        if (!q.next())
            Bench::fail(QStringLiteral("no sales"));
        const int buyer = q.value(0).toInt();
        const int lines = q.value(1).toInt();
        q.finish();
        const int idle = Db::scalar(db,
            QStringLiteral("select CustomId from S_CustomInfo where CustomId not in (select CustomID from S_SaleMaster "
                           "where CustomID is not null) order by CustomId limit 1"))
                             .toInt();
        QString caption;
        const auto open = [&](int id) {
            auto* card = new TFEditPerson;
            card->setFreeOnClose(false);
            if (!card->EditState(QString::number(id)))
                Bench::fail(QStringLiteral("customer %1 not loaded").arg(id));
            auto* tabs = card->findChild<QTabWidget*>(QStringLiteral("pgcOther"));
            tabs->setCurrentIndex(3);
            card->show();
            QApplication::processEvents();
            caption = tabs->tabText(3);
            delete card;
        };
        const Bench::Figures most = Bench::measure(Bench::runs(10), [&] { open(buyer); });
        const QString mostCaption = caption;
        const Bench::Figures none = Bench::measure(Bench::runs(10), [&] { open(idle); });
        // Where a card's time goes: made, loaded, shown.
        {
            QElapsedTimer t;
            double made = 0, loaded = 0, shown = 0;
            const int n = Bench::runs(10);
            for (int i = 0; i < n; ++i) {
                t.start();
                auto* card = new TFEditPerson;
                card->setFreeOnClose(false);
                made += t.nsecsElapsed() / 1e6;
                t.start();
                card->EditState(QString::number(idle));
                loaded += t.nsecsElapsed() / 1e6;
                t.start();
                card->show();
                QApplication::processEvents();
                shown += t.nsecsElapsed() / 1e6;
                delete card;
            }
            out() << QStringLiteral(
                "card.parts: a card without sales made %1 ms, loaded %2 ms, shown %3 ms (means of %4)")
                         .arg(made / n, 0, 'f', 1)
                         .arg(loaded / n, 0, 'f', 1)
                         .arg(shown / n, 0, 'f', 1)
                         .arg(n)
                  << Qt::endl;
        }
        const QString sql
            = QStringLiteral("select S_SaleMaster.*, S_SaleSlave.*, S_GoodsLib.*, S_CustomInfo.CustomId from "
                             "S_SaleMaster, S_CustomInfo, S_SaleSlave, S_GoodsLib where S_SaleMaster.CustomID = "
                             "S_CustomInfo.CustomID and S_SaleMaster.SaleNo = S_SaleSlave.SaleNo and "
                             "S_SaleSlave.GoodsLibId = S_GoodsLib.GoodsLibId and S_CustomInfo.CustomId = %1 "
                             "order by SaleDate desc;")
                  .arg(buyer);
        const Bench::Figures shell = Bench::measureShell(
            Bench::runs(5), [&] { return folder.database(); }, sql);
        Bench::report(QStringLiteral("card.sales"),
            QStringLiteral("card of the customer with the most sale lines (%1 lines, tab \"%2\") shown")
                .arg(lines)
                .arg(mostCaption),
            most, QStringLiteral("sqlite3 shell: the sales tab's statement, every row"), shell);
        Bench::report(QStringLiteral("card.sales"), QStringLiteral("the same card, most sale lines"), most,
            QStringLiteral("card of a customer without sales shown"), none);
    }

    // The card's duplicate check of a new customer's number, one run per keystroke from the sixth digit on.
    {
        const QString mobile = Db::scalar(db,
            QStringLiteral("select mobileNo from S_CustomInfo where length(mobileNo) = 11 "
                           "order by CustomId limit 1 offset 5000"))
                                   .toString();
        const QString tel = Db::scalar(db,
            QStringLiteral("select ContactTel from S_CustomInfo where length(ContactTel) >= 8 "
                           "order by CustomId limit 1 offset 5000"))
                                .toString();
        for (const auto& [name, query, text, column] :
            {std::tuple {QStringLiteral("手机"), AreaAids::duplicatesByMobile(mobile.left(7)), mobile.left(7),
                 QStringLiteral("mobileNo")},
                std::tuple {QStringLiteral("联系电话"), AreaAids::duplicatesByTelephone(tel.left(7)), tel.left(7),
                    QStringLiteral("ContactTel")}}) {
            int found = 0;
            const Bench::Figures ours = Bench::measure(Bench::runs(10), [&] {
                found = Db::scalar(
                    db, QStringLiteral("select count(*) from (") + query.sql + QLatin1Char(')'), query.values)
                            .toInt();
            });
            const Bench::Figures shell = Bench::measureShell(
                Bench::runs(5), [&] { return folder.database(); },
                QStringLiteral("select count(*) from (select * from s_customInfo where %1 like '%%2%');")
                    .arg(column, text));
            Bench::report(QStringLiteral("card.duplicates"),
                QStringLiteral("\"%1\" typed \"%2\": %3 customers hold it").arg(name, text).arg(found), ours,
                QStringLiteral("sqlite3 shell: the LIKE '%…%' statement"), shell);
        }
    }

    delete FMainFrm.data();
    delete FMySch.data();
    return 0;
}
