#include "app/StartUp.h"
#include "messaging/logic/LocalNetwork.h"
#include "platform/FontNames.h"
#include "platform/MessageBoxService.h"
#include "platform/logic/ChineseSystemLocale.h"
#include "platform/logic/FreeMemory.h"
#include "platform/logic/LocalZone.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    FreeMemory::shareArenas();
    LocalZone::readSystemZoneOnce();
    ChineseSystemLocale chinese;
    QApplication app(argc, argv);
    chinese.settle();
    // "宋体" and the other Windows font names of stored settings stand for installed CJK fonts.
    FontNames::install();
    MessageBoxService::installOnScreen();
    // The phone link may say hello on the machine's own networks; ORVANE_LOOPBACK_ONLY (the tests) forbids it.
    LocalNetwork::allowSystemInterfaces();
    StartUp start;
    if (!start.run())
        return start.exitCode();
    return app.exec();
}
