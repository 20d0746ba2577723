#include "core/CustomerOpeners.h"

#include "core/MainUnit.h"

namespace CustomerOpeners {

namespace {
Openers& openers()
{
    static Openers o;
    return o;
}
} // namespace

void set(Openers o)
{
    openers() = std::move(o);
    // The member-number window looks its numbers up through them.
    if (complete()) {
        TFMainFrm::setCommand(MainCommand::CardNumber, [] {
            if (FMainFrm)
                FMainFrm->inputCardNumber();
        });
    } else if (FMainFrm) {
        FMainFrm->refreshCommands();
    }
}

const Openers& get()
{
    return openers();
}

bool complete()
{
    return openers().edit && openers().listByNumber && openers().addWithNumber;
}

} // namespace CustomerOpeners
