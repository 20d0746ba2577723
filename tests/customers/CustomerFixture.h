#pragma once

#include "tests/support/AppFolder.h"
#include "tests/support/ScriptedMessages.h"

#include <QVariantMap>

#include <memory>

/** A fresh application folder with its data module, and helpers that write directories and customers. */
class CustomerFixture
{
public:
    CustomerFixture();
    ~CustomerFixture();

    AppFolder& folder() { return *m_folder; }
    ScriptedMessages& messages() { return *m_messages; }

    /// A directory; `parent` -1 makes a top-level one (its own parent).
    static int addDirectory(const QString& name, int parent = -1);
    /// A customer in a directory; other columns by name. NAMEPY and COMPANYPY follow the name and company.
    static int addCustomer(const QString& name, int nodeId, const QVariantMap& columns = {});
    static int count(const QString& sql, const QVariantList& values = {});

private:
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
};
