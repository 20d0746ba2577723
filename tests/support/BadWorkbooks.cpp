/*
 * Has a Python script from the source tree write broken workbooks on demand, and locates one that
 * is kept ready-made as a fixture.
 */
#include "tests/support/BadWorkbooks.h"

#include "tests/support/AppFolder.h"
#include "tests/support/Peers.h"

#include <QFileInfo>

namespace BadWorkbooks {

bool write(const QString& kind, const QString& path)
{
    QString error;
    Peers::run(QStringLiteral("/usr/bin/python3"),
        {AppFolder::sourceFolder() + QStringLiteral("tests/support/bad_workbooks.py"), kind, path}, {}, &error);
    // Success needs both an empty error text and a file at the path.
    if (!error.isEmpty() || !QFileInfo::exists(path)) {
        qWarning("bad_workbooks.py %s: %s", qPrintable(kind), qPrintable(error));
        return false;
    }
    return true;
}

QString freexlFault()
{
    return AppFolder::sourceFolder() + QStringLiteral("tests/platform/fixtures/freexl-fault.xls");
}

} // namespace BadWorkbooks
