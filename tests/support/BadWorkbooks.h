#pragma once

#include <QString>

/** Hostile workbooks for the tests of the workbook reader and the import windows (bad_workbooks.py). */
namespace BadWorkbooks {

/// Writes a workbook of the kind named in bad_workbooks.py ("blank-bomb", "far-column", "xls-dimension", ...);
/// false with a warning when Python could not write it.
bool write(const QString& kind, const QString& path);

/// An .xls that freexl faults on (tests/platform/fixtures/freexl-fault.xls).
QString freexlFault();

} // namespace BadWorkbooks
