#pragma once

class QDate;

/** The main window's commands that open the follow-up searches and tools. */
namespace FollowupTools {

void install();

/// The contact-history search over a range of record dates (both ticked), or without any condition when the
/// dates are invalid; modal over the main window.
void contactSearch(const QDate& first, const QDate& last);

} // namespace FollowupTools
