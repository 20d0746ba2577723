#pragma once

/** The openers of the waybill and envelope windows in the main window, the customer list and the customer card. */
namespace PrintedForms {

void install();

} // namespace PrintedForms
