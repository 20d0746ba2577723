#include "messaging/MessagingCommands.h"

#include "core/MainUnit.h"
#include "messaging/UnitSetup.h"

namespace MessagingCommands {

void install()
{
    TFMainFrm::setCommand(MainCommand::DeviceSettings, [] {
        FComSetup = new TFComSetup(FMainFrm, [](bool on) { return FMainFrm && FMainFrm->RegCTRF1(on); });
        FComSetup->ShowModal();
    });
}

} // namespace MessagingCommands
