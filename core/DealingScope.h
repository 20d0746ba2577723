#pragma once

#include <functional>

/**
 * Holds the calendar's reminders while a question, a message or a modal window of the main window is open. The
 * calendar window says how it is held (setHold) while it is there; without it nothing is held.
 */
class DealingScope
{
public:
    DealingScope();
    ~DealingScope();
    DealingScope(const DealingScope&) = delete;
    DealingScope& operator=(const DealingScope&) = delete;

    /// Sets the hold to the value given and answers the value it had before.
    using Hold = std::function<bool(bool hold)>;
    static void setHold(Hold hold);

private:
    bool m_held = false;
    bool m_before = false;
};
