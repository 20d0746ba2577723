#include "messaging/MessagingCommands.h"

#include "core/MainUnit.h"
#include "messaging/CalendarUploadLink.h"
#include "messaging/SmsState.h"
#include "messaging/UnitSetup.h"

namespace MessagingCommands {

void install()
{
    TFMainFrm::setCommand(MainCommand::Outbox, &showOutbox);
    TFMainFrm::setCommand(MainCommand::DeviceSettings, &deviceSettings);
    static CalendarUploadLink calendarUpload;
    CalendarUpload::install(&calendarUpload);
}

void showOutbox()
{
    if (!FSmsState)
        return;
    FSmsState->show();
    FSmsState->raise();
    FSmsState->activateWindow();
}

void deviceSettings()
{
    FComSetup = new TFComSetup(FMainFrm, [](bool on) { return FMainFrm && FMainFrm->RegCTRF1(on); });
    FComSetup->ShowModal();
}

} // namespace MessagingCommands
