#pragma once

#include <QDateTime>

/** The one clock every date and reminder rule reads, so that tests can set the time. */
namespace Clock {

QDateTime now();
QDate today();

/// Freezes the clock at a moment (tests); an invalid moment lets it run again.
void setFixed(const QDateTime& moment);
/// Runs the clock shifted so that it reads this moment now and moves on from there.
void setRunningFrom(const QDateTime& moment);
void reset();

/// Waits and time-outs of device exchanges run this many times as long (tests shorten them); 1 unless set.
void setTimeScale(double factor);
double timeScale();
/// A duration in milliseconds after the time scale; a positive one stays at least 1 ms.
int scaled(int milliseconds);

} // namespace Clock
