#include "messaging/SoundCard.h"

#include "platform/logic/AppInfo.h"
#include "platform/logic/LateLibrary.h"

#include <QFile>

SoundCard::Devices* SoundCard::devices(QString* error)
{
    static const QString name = QStringLiteral("libOrvaneSound.so");
    static const QString path = AppInfo::shippedFile(name);
    static LateLibrary module(QFile::encodeName(path.isEmpty() ? name : path));
    if (!module.load(error))
        return nullptr;
    static const auto entry = reinterpret_cast<decltype(&orvaneSoundDevices)>(module.function("orvaneSoundDevices"));
    return entry();
}
