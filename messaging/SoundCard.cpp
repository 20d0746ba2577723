/*
 * Resolves the sound module's entry point at run time; decltype borrows only its type, so nothing
 * links against the module.
 */
#include "messaging/SoundCard.h"

#include "platform/logic/LateLibrary.h"

SoundCard::Devices* SoundCard::devices(QString* error)
{
    void* entry = LateLibrary::shippedEntry(QStringLiteral("libOrvaneSound.so"), "orvaneSoundDevices", error);
    return entry ? reinterpret_cast<decltype(&orvaneSoundDevices)>(entry)() : nullptr;
}
