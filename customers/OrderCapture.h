#pragma once

#include "customers/logic/OrderPage.h"

#include <QString>

/**
 * Ctrl+F2 and "从剪贴板读取订单": the order page the user selected (the primary selection) or copied (the clipboard,
 * emptied once read) becomes a customer: the buyer's or seller's card when he is in the book, else, after a question,
 * a new card filled from the page. Nothing is written until the user saves the card. No key or click is sent to
 * another program.
 */
namespace OrderCapture {

/// GetBuyerFromScreen: reads the selection, else the clipboard; a text no reader knows is ignored. False then.
bool GetBuyerFromScreen();
/// "从剪贴板读取订单": the clipboard first, then the selection; says so when neither holds an order page.
void fromClipboard();
/// Hands a page to its reader (`html` is the page as HTML when there is one); false when no reader knows it.
bool dispatch(const QString& text, const QString& html = {});

/// What each reader does with its capture: the messages, then the card.
void GetBuyerFromText(const QString& text);
void GetBuyerFromHtml(const QString& text);
void GetBuyerFromOtherSite(const QString& text);

} // namespace OrderCapture
