#pragma once

#include "followup/MySch.h"

/** Holds the calendar's reminders while a question, a message or a modal window of the main window is open. */
class DealingScope
{
public:
    DealingScope()
    {
        if (FMySch)
            FMySch->setDealing(true);
    }
    ~DealingScope()
    {
        if (FMySch)
            FMySch->setDealing(false);
    }
    DealingScope(const DealingScope&) = delete;
    DealingScope& operator=(const DealingScope&) = delete;
};
