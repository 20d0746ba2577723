#pragma once

#include "platform/logic/Clock.h"

/**
 * The waits and time-outs of the device exchanges and of the sending, in milliseconds as a user meets them.
 * Code waits `Clock::scaled(...)` of them, so that tests run the same steps in a fraction of the time.
 */
namespace Timeouts {

constexpr int kAnswer = 6000; // an AT command's final answer
constexpr int kCallerIdProbe = 5000; // "AT" to a caller-id modem
constexpr int kCallerIdCommand = 2000; // each caller-id switch command
constexpr int kPrompt = 10000; // the ">" after at+cmgs
constexpr int kSubmit = 25000; // "+CMGS:" and "OK" after the message
constexpr int kTerminalSubmit = 25000; // the wireless terminal's "+CMS:" and "OK"; a plain "OK" counts once it is over
constexpr int kCentre = 16000; // the answer to at+csca?
constexpr int kLateAnswer = 1000; // after a time-out: a late answer is waited for and dropped
constexpr int kReopen = 2000; // between closing and reopening the phone port
constexpr int kAfterOpen = 500; // between opening the port and the first command
constexpr int kCharsetSettle = 500; // after AT+CSCS="GSM"
constexpr int kSecond = 1000; // the steps of the interval and the pause before probing
constexpr int kBeforeSend = 200; // before each message or part
constexpr int kTerminalBeforeSend = 100;
constexpr int kBeepGap = 200; // between the beeps of a failed message
constexpr int kPauseTick = 60000; // the pause timer counts minutes
constexpr int kTimedStartTick = 61000; // the timed start looks at the clock
constexpr int kTimedStartWindow = 120000; // how long after the set time a timed start still fires
constexpr int kCallQuiet = 30000; // a call that reports nothing for this long is over
constexpr int kRingQuery = 10000; // the answer to AT+CLCC after a ring

} // namespace Timeouts
