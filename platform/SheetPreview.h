#pragma once

#include "platform/logic/Workbook.h"

#include <QStringList>

class QStandardItemModel;

/**
 * The step every spreadsheet import shares: a sheet read once for its column titles and row count, its first
 * rows shown in a preview, and the message of a sheet that cannot be read or holds no data.
 */
namespace SheetPreview {

struct Sheet
{
    QStringList titles;
    int rows = 0;
};

/// Reads the sheet into the preview (at most `previewRows` rows); false after the message was shown.
bool read(Workbook::Reader& book, int index, QStandardItemModel* preview, int previewRows, Sheet* sheet);

} // namespace SheetPreview
