/*
 * Gives callers libzip's functions under their own names inside a namespace, each forwarding to
 * the address that library() finds at its first use.
 */
#pragma once

#include "platform/logic/LateLibrary.h"

#include <zip.h>

/** libzip (backups and workbooks), opened at the first archive rather than at start. */
namespace Libzip {

LateLibrary& library();

// The types come from zip.h, so a new entry needs only a name declared there. Arguments are
// deduced before they are forwarded: a null pointer is passed as nullptr, since a plain 0 arrives
// as an int and does not convert.
ORVANE_LATE_CALL(library, zip_close)
ORVANE_LATE_CALL(library, zip_discard)
ORVANE_LATE_CALL(library, zip_error_code_system)
ORVANE_LATE_CALL(library, zip_error_code_zip)
ORVANE_LATE_CALL(library, zip_error_fini)
ORVANE_LATE_CALL(library, zip_error_init_with_code)
ORVANE_LATE_CALL(library, zip_error_strerror)
ORVANE_LATE_CALL(library, zip_error_system_type)
ORVANE_LATE_CALL(library, zip_fclose)
ORVANE_LATE_CALL(library, zip_file_add)
ORVANE_LATE_CALL(library, zip_file_get_error)
ORVANE_LATE_CALL(library, zip_file_set_mtime)
ORVANE_LATE_CALL(library, zip_fopen_index)
ORVANE_LATE_CALL(library, zip_fread)
ORVANE_LATE_CALL(library, zip_get_error)
ORVANE_LATE_CALL(library, zip_get_name)
ORVANE_LATE_CALL(library, zip_get_num_entries)
ORVANE_LATE_CALL(library, zip_name_locate)
ORVANE_LATE_CALL(library, zip_open)
ORVANE_LATE_CALL(library, zip_register_cancel_callback_with_state)
ORVANE_LATE_CALL(library, zip_register_progress_callback_with_state)
ORVANE_LATE_CALL(library, zip_set_file_compression)
ORVANE_LATE_CALL(library, zip_source_file)
ORVANE_LATE_CALL(library, zip_source_free)
ORVANE_LATE_CALL(library, zip_stat_index)
ORVANE_LATE_CALL(library, zip_stat_init)

} // namespace Libzip
