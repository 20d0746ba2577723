#pragma once

#include "tests/support/AppFolder.h"
#include "tests/support/ScriptedMessages.h"

#include <QSqlDatabase>
#include <QVariantMap>
#include <QWidget>

#include <memory>

/** A fresh application folder with its data module, and helpers that write goods types, goods and sales. */
class ShopFixture
{
public:
    ShopFixture();
    ~ShopFixture();

    AppFolder& folder() { return *m_folder; }
    ScriptedMessages& messages() { return *m_messages; }

    static QSqlDatabase db();
    /// A goods type; `parent` 0 makes a top-level one.
    static int addType(const QString& name, int parent = 0, const QString& typeNo = {});
    /// A goods item as the editor makes it (counters 0, warning stock 1), other columns by name.
    static int addGoods(const QString& name, int typeId, const QVariantMap& columns = {});
    /// A sale with lines of (goods id, quantity, amount, unit cost or null).
    struct Line
    {
        int goodsLibId;
        double quantity;
        double amount;
        QVariant cost;
    };
    static QString addSale(const QString& saleNo, const QList<Line>& lines);
    /// A provider with a name and other columns by name.
    static int addProvider(const QString& name, const QVariantMap& columns = {});
    static QVariant value(const QString& sql, const QVariantList& values = {});
    static int count(const QString& sql, const QVariantList& values = {});
    /// Every row of the tables as text, in rowid order: equal before and after a write that left nothing.
    static QString tableText(const QStringList& tables);
    /// Runs /usr/bin/python3 with a script and arguments; false when it failed.
    static bool python(const QString& script, const QStringList& arguments = {}, QByteArray* output = nullptr);
    /// Closes an entry window whose cell editor holds a typed goods number, answering `question` (when given) with
    /// `answer`. A window that closes looks nothing up (no goods picker, no box); one kept open looks the number up as
    /// on leaving the cell: the picker, closed, and "该货号不存在！". Fails the test function otherwise.
    void closeWithATypedGoodsNumber(QWidget* window, const QString& question, int answer);

private:
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
};
