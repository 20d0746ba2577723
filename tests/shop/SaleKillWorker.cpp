// Saves sales in a loop until it is killed or has saved `count`: the sales of the kill test.
// Arguments: database file, count, seed, goods ids (comma separated), customer ids (comma separated).
// Prints each saved number on its own line once the save is committed.

#include "core/logic/Money.h"
#include "platform/logic/Database.h"
#include "shop/logic/SaleSave.h"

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
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: sale_kill_worker database count seed goods customers\n");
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
    const QList<int> customers = ids(args.at(5));
    for (int i = 0; i < count; ++i) {
        SaleDraft draft;
        draft.customId = customers.at(rng.bounded(int(customers.size())));
        draft.saleDate = QDateTime::currentDateTime().addDays(-rng.bounded(30));
        draft.operatorName = QStringLiteral("kill");
        if (rng.bounded(3) > 0)
            draft.sendDate = draft.saleDate;
        const int lines = 1 + rng.bounded(20);
        for (int k = 0; k < lines; ++k) {
            SaleLine line;
            line.goodsLibId = goods.at(rng.bounded(int(goods.size())));
            line.quantity = rng.bounded(10) == 0 ? -1 : 1 + rng.bounded(5);
            line.price = 1 + rng.bounded(10000) / 100.0;
            line.money = SSWR(line.price * line.quantity);
            line.points = line.quantity;
            line.cost = rng.bounded(5) == 0 ? QVariant() : QVariant(line.price / 2);
            draft.lines << line;
        }
        const SaleSave::Result saved = SaleSave::save(db, draft, QDateTime::currentDateTime());
        if (!saved.ok) {
            std::fprintf(stderr, "%s\n", qPrintable(saved.error));
            return 1;
        }
        std::printf("%s\n", qPrintable(saved.saleNo));
        std::fflush(stdout);
    }
    return 0;
}
