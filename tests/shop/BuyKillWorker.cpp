// Saves purchases in a loop until it is killed or has saved `count`, now and then paying one or deleting one of its
// lines: the purchases of the kill test. Arguments: database file, count, seed, goods ids and provider ids (comma
// separated). Prints each saved number on its own line once the save is committed.

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "shop/logic/BuyDoors.h"
#include "shop/logic/BuyNumbers.h"
#include "shop/logic/BuySave.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

namespace {
QList<int> ids(const QString& text)
{
    QList<int> list;
    for (const QString& id : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        list << id.toInt();
    return list;
}

bool failed(const QString& error)
{
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: buy_kill_worker database count seed goods providers\n");
        return 2;
    }
    QString error;
    if (!Db::open(QStringLiteral("worker"), args.at(1), Db::OpenMode::ReadWrite, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QSqlDatabase db = Db::connection(QStringLiteral("worker"));
    const int count = args.at(2).toInt();
    QRandomGenerator rng(args.at(3).toUInt());
    const QList<int> goods = ids(args.at(4));
    const QList<int> providers = ids(args.at(5));
    for (int i = 0; i < count; ++i) {
        const QDateTime now = QDateTime::currentDateTime();
        BuyDraft draft;
        draft.buyNo = BuyNumbers::provisional(db, now.date());
        draft.buyDate = now;
        draft.providerId = providers.at(rng.bounded(int(providers.size())));
        draft.operatorName = QStringLiteral("kill");
        draft.costRule = 1 + rng.bounded(2);
        if (rng.bounded(3) > 0)
            draft.paidDate = now;
        const int lines = 1 + rng.bounded(20);
        for (int k = 0; k < lines; ++k) {
            BuyLine line;
            line.goodsLibId = goods.at(rng.bounded(int(goods.size())));
            line.quantity = rng.bounded(10) == 0 ? -1 : 1 + rng.bounded(50);
            line.price = 1 + rng.bounded(10000) / 100.0;
            line.money = SSWR(line.price * line.quantity);
            line.cost = line.price;
            draft.lines << line;
        }
        const BuySave::Result saved = BuySave::save(db, draft, now);
        if (!saved.ok)
            return failed(saved.error) ? 0 : 1;
        // The doors of a saved purchase run in transactions of their own, killed or not.
        const double open = BuyDoors::openAmount(db, saved.buyNo);
        if (open > 0 && rng.bounded(2) == 0) {
            const BuyDoors::Result r = BuyDoors::savePayment(
                db, {0, saved.buyNo, now, SSWR(open / 2 + 0.01), {}, QStringLiteral("kill")}, now);
            if (!r.ok)
                return failed(r.error) ? 0 : 1;
        }
        if (lines > 1 && rng.bounded(3) == 0) {
            const int line = Db::scalar(
                db, QStringLiteral("select max(BuySlaveID) from S_BuySlave where BuyNo = ?"), {saved.buyNo})
                                 .toInt();
            const BuyDoors::Result r = BuyDoors::deleteLine(db, line, now);
            if (!r.ok)
                return failed(r.error) ? 0 : 1;
        }
        std::printf("%s\n", qPrintable(saved.buyNo));
        std::fflush(stdout);
    }
    return 0;
}
