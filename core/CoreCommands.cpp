#include "core/CoreCommands.h"

#include "core/About.h"
#include "core/CheckVer.h"
#include "core/DatabaseCommands.h"
#include "core/EditComapny.h"
#include "core/LockMain.h"
#include "core/MainCommands.h"
#include "core/MainUnit.h"

namespace CoreCommands {

namespace {

/// A command of the main window's own parts, run while the window is there.
void onMain(MainCommand command, void (*run)(TFMainFrm*))
{
    TFMainFrm::setCommand(command, [run] {
        if (FMainFrm)
            run(FMainFrm);
    });
}

} // namespace

void install()
{
    onMain(MainCommand::SwitchDatabase, [](TFMainFrm* w) { w->databaseCommands()->N_ChangeDBClick(); });
    onMain(MainCommand::Backup, [](TFMainFrm* w) { w->databaseCommands()->N_backDBClick(); });
    onMain(MainCommand::Restore, [](TFMainFrm* w) { w->databaseCommands()->N_restoreDBClick(); });
    onMain(MainCommand::LockSettings, [](TFMainFrm* w) { w->mainLock()->N_LockSetupClick(); });
    onMain(MainCommand::LockNow, [](TFMainFrm* w) { w->mainLock()->N_LockMainClick(); });
    onMain(MainCommand::CompanyName, [](TFMainFrm* w) {
        FEditComapny = new TFEditComapny(w);
        FEditComapny->ShowModal();
    });
    onMain(MainCommand::CheckUpdate, [](TFMainFrm* w) {
        FCheckVer = new TFCheckVer(w);
        FCheckVer->ShowModal();
    });
    onMain(MainCommand::About, [](TFMainFrm* w) {
        Fabout = new TFabout(w);
        Fabout->ShowModal();
    });
}

} // namespace CoreCommands
