#pragma once

#include "platform/logic/LateLibrary.h"

#include <xlsxwriter.h>

/** libxlsxwriter (the grids' .xlsx export), opened at the first export rather than at start. */
namespace Libxlsxwriter {

LateLibrary& library();

ORVANE_LATE_CALL(library, format_set_num_format)
ORVANE_LATE_CALL(library, lxw_strerror)
ORVANE_LATE_CALL(library, workbook_add_format)
ORVANE_LATE_CALL(library, workbook_add_worksheet)
ORVANE_LATE_CALL(library, workbook_close)
ORVANE_LATE_CALL(library, workbook_new_opt)
ORVANE_LATE_CALL(library, worksheet_set_column)
ORVANE_LATE_CALL(library, worksheet_write_number)
ORVANE_LATE_CALL(library, worksheet_write_string)

} // namespace Libxlsxwriter
