#include "core/DealingScope.h"

namespace {
DealingScope::Hold& hold()
{
    static DealingScope::Hold h;
    return h;
}
} // namespace

void DealingScope::setHold(Hold h)
{
    hold() = std::move(h);
}

DealingScope::DealingScope()
{
    if (hold()) {
        m_held = true;
        m_before = hold()(true);
    }
}

DealingScope::~DealingScope()
{
    // The calendar may have gone meanwhile: its hold went with it.
    if (m_held && hold())
        hold()(m_before);
}
