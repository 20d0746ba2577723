#include "app/StartUp.h"
#include "platform/MessageBoxService.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    MessageBoxService::installOnScreen();
    StartUp start;
    if (!start.run())
        return start.exitCode();
    return app.exec();
}
