#pragma once

#include "tests/support/AppFolder.h"
#include "tests/support/ScriptedMessages.h"

#include <QSqlDatabase>
#include <QVariantMap>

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

private:
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
};
