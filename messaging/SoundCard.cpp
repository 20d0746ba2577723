#include "messaging/SoundCard.h"

#include "platform/logic/LateLibrary.h"

SoundCard::Devices* SoundCard::devices(QString* error)
{
    static LateLibrary* module = LateLibrary::shippedModule(QStringLiteral("libOrvaneSound.so"));
    if (!module->load(error))
        return nullptr;
    static const auto entry = reinterpret_cast<decltype(&orvaneSoundDevices)>(module->function("orvaneSoundDevices"));
    return entry();
}
