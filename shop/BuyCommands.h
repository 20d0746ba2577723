#pragma once

/** The main window's commands that open the purchase and provider windows. */
namespace BuyCommands {

void install();

/// "产品入库": the purchase list of every provider.
void purchases();
/// "供应商信息": the provider book.
void providers();

} // namespace BuyCommands
