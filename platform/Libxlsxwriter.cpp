#include "platform/Libxlsxwriter.h"

LateLibrary& Libxlsxwriter::library()
{
    static LateLibrary writer(ORVANE_XLSXWRITER_NAME);
    return writer;
}
