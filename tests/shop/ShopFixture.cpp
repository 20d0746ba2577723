/*
 * Sets up an application folder with an open data module and scripted message boxes for a test,
 * and writes and reads rows of its database directly. The static helpers work on the data module's
 * current connection, so they need a living fixture. The insert helpers end the process when a
 * statement reports an error they look at, so that a test does not go on with half its data. The
 * window helper at the end combines the modal driver with the scripted messages to close an entry
 * window in the middle of an edit.
 */
#include "tests/shop/ShopFixture.h"

#include "core/logic/Pinyin.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"
#include "tests/support/ModalDriver.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSqlRecord>
#include <QtTest>

ShopFixture::ShopFixture()
    : m_folder(std::make_unique<AppFolder>())
    , m_messages(std::make_unique<ScriptedMessages>())
{
    // Ends the process at once, since the helpers below would have no connection to work on.
    if (!m_folder->openDataModule())
        qFatal("the data module did not open");
    // A view warns of an editor it commits or closes after letting it go (a key flow that commits a cell twice):
    // the freed editor may be used next time, so every such warning fails the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^QAbstractItemView::")));
}

ShopFixture::~ShopFixture()
{
    // The message script goes before the folder, the reverse of the order in which they were made.
    m_messages.reset();
    m_folder.reset();
}

QSqlDatabase ShopFixture::db()
{
    return DM_ADOConn->ADOConn();
}

int ShopFixture::addType(const QString& name, int parent, const QString& typeNo)
{
    QString error;
    // An empty `typeNo` is stored as NULL and not as an empty text.
    QSqlQuery q = Db::query(db(), QStringLiteral("insert into S_GoodsType (TypeNo, TypeName, PARENTID) values (?, ?, ?)"),
        {typeNo.isEmpty() ? QVariant() : QVariant(typeNo), name, parent}, &error);
    if (!error.isEmpty())
        qFatal("addType: %s", qPrintable(error));
    return q.lastInsertId().toInt();
}

int ShopFixture::addGoods(const QString& name, int typeId, const QVariantMap& columns)
{
    QVariantMap all {{"GoodsName", name}, {"GoodsTypeId", typeId}, {"GoodsUnit", QStringLiteral("个")},
        {"GoodsPrice", 10.0}, {"GoodsStock", 0.0}, {"SaleAmount", 0.0}, {"GoodsPoint", 0.0}, {"riskyStock", 1.0},
        {"LastPrice", 0.0}, {"BuyNowPrice", 0.0}, {"IntDef1", 2}, {"GOODSPY", transGB2PY(name)}};
    // Columns given by the caller replace the defaults: {"GoodsStock", 100.0} takes the place of
    // the 0 above. Names are matched as spelled, so a different case would add the column a second
    // time.
    for (auto it = columns.begin(); it != columns.end(); ++it)
        all.insert(it.key(), it.value());
    QStringList marks;
    for (int i = 0; i < all.size(); ++i)
        marks << QStringLiteral("?");
    QString error;
    // The map returns keys() and values() in the same key order, so the n-th mark gets the value
    // of the n-th column. The names become part of the statement, while the values are bound.
    QSqlQuery q = Db::query(db(),
        QStringLiteral("insert into S_GoodsLib (%1) values (%2)")
            .arg(all.keys().join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
        all.values(), &error);
    if (!error.isEmpty())
        qFatal("addGoods: %s", qPrintable(error));
    return q.lastInsertId().toInt();
}

// Writes the rows itself, without the program's save: the goods' stock and the customers' points
// stay as they were, and the sale has no customer.
QString ShopFixture::addSale(const QString& saleNo, const QList<Line>& lines)
{
    double total = 0;
    for (const Line& l : lines) {
        // The unit price is worked out from the line, 30 for 4 giving 7.5; a quantity of 0 gets
        // the price 0 instead of a division by zero.
        Db::exec(db(),
            QStringLiteral("insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount, SaleSlaveMoney, "
                           "SaleSlavePrice, srefDef1) values (?, ?, ?, ?, ?, ?)"),
            {saleNo, l.goodsLibId, l.quantity, l.amount, l.quantity != 0 ? l.amount / l.quantity : 0.0, l.cost});
        total += l.amount;
    }
    // The master's amount is the sum of the lines just written, so the two agree.
    Db::exec(db(),
        QStringLiteral("insert into S_SaleMaster (SaleNo, SaleDate, SaleMoney, mrefDef1, mintDef1) "
                       "values (?, '2024-05-01 10:00:00', ?, 0, 0)"),
        {saleNo, total});
    return saleNo;
}

// Builds its insert as addGoods does, with the provider's name as the one default.
int ShopFixture::addProvider(const QString& name, const QVariantMap& columns)
{
    QVariantMap all {{"GProviderName", name}};
    for (auto it = columns.begin(); it != columns.end(); ++it)
        all.insert(it.key(), it.value());
    const QStringList marks(all.size(), QStringLiteral("?"));
    QString error;
    QSqlQuery q = Db::query(db(),
        QStringLiteral("insert into S_GoodsProvider (%1) values (%2)")
            .arg(all.keys().join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
        all.values(), &error);
    if (!error.isEmpty())
        qFatal("addProvider: %s", qPrintable(error));
    return q.lastInsertId().toInt();
}

QVariant ShopFixture::value(const QString& sql, const QVariantList& values)
{
    return Db::scalar(db(), sql, values);
}

// A NULL or a result without a row counts as 0.
int ShopFixture::count(const QString& sql, const QVariantList& values)
{
    return value(sql, values).toInt();
}

QString ShopFixture::tableText(const QStringList& tables)
{
    QString text;
    for (const QString& table : tables) {
        QSqlQuery q = Db::query(db(), QStringLiteral("select * from %1 order by rowid").arg(table));
        while (q.next()) {
            for (int i = 0; i < q.record().count(); ++i)
                text += q.value(i).toString() + QLatin1Char('|');
            text += QLatin1Char('\n');
        }
    }
    return text;
}

bool ShopFixture::python(const QString& script, const QStringList& arguments, QByteArray* output)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList {QStringLiteral("-c"), script} + arguments);
    // A script that does not start, runs for more than two minutes, crashes or exits with a code
    // other than 0 gives false, and its error output goes to the test log.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("python failed: %s", p.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = p.readAllStandardOutput();
    return true;
}

// Either the window closes and the typed number is dropped, or the answer is No and the number is
// looked up. The caller must leave the focus in the cell editor.
void ShopFixture::closeWithATypedGoodsNumber(QWidget* window, const QString& question, int answer)
{
    QVERIFY(qobject_cast<QLineEdit*>(QApplication::focusWidget()));
    bool picked = false;
    // Set up before the close, because the picker would be modal and nothing after it in this
    // function would run until it is shut.
    ModalDriver::whenModal(
        "TFManGoodsLib",
        [&picked](QWidget* library) {
            picked = true;
            library->close();
        },
        1000);
    if (!question.isEmpty())
        m_messages->expect(MsgIcon::Warning, question, answer);
    // No to the question keeps the window open, so the lookup goes ahead and its warning is queued
    // as well.
    const bool stays = answer == mrNo;
    if (stays)
        m_messages->expect(MsgIcon::Warning, QStringLiteral("该货号不存在！"));
    // Becomes null when the window is destroyed, which the last check relies on: the window has to
    // free itself on closing.
    QPointer<QWidget> closing(window);
    QCOMPARE(window->close(), !stays);
    if (stays) {
        // The picker and the warning may come later through the event loop, so both are waited
        // for.
        QTRY_VERIFY(picked);
        QTRY_VERIFY(m_messages->verify());
        QVERIFY(window->isVisible());
        return;
    }
    // The picker never opens (the driver gives up waiting for it), and no box comes over what is left.
    QTest::qWait(1500);
    // The wait of 1500 ms is longer than the driver's 1000 ms, so by now it must have given up.
    QVERIFY(ModalDriver::timedOut());
    QVERIFY(!picked);
    QVERIFY(!closing);
}
