/*
 * Drives a shared library from a test: load opens it, and the control calls look up a C entry by
 * name and call it at once through a cast pointer. The library must be loadable and each signature
 * written here must match its entry, since the cast checks neither.
 */
#include "tests/messaging/QvcidControl.h"

QString QvcidControl::path()
{
    return QStringLiteral(QVCID_STANDIN);
}

bool QvcidControl::load()
{
    m_library.setFileName(path());
    return m_library.load();
}

void QvcidControl::reset()
{
    entry<void (*)()>("QVCIDSimReset")();
}

void QvcidControl::setInitHandle(int handle)
{
    entry<void (*)(int)>("QVCIDSimSetInitHandle")(handle);
}

void QvcidControl::setType(int type)
{
    entry<void (*)(int)>("QVCIDSimSetType")(type);
}

void QvcidControl::setSendResult(int result)
{
    entry<void (*)(int)>("QVCIDSimSetSendResult")(result);
}

void QvcidControl::fire(bool raw, const char* text, int times)
{
    entry<void (*)(int, const char*, int)>("QVCIDSimFire")(raw ? 1 : 0, text, times);
}

void QvcidControl::join()
{
    entry<void (*)()>("QVCIDSimJoin")();
}

int QvcidControl::freeCount()
{
    return entry<int (*)()>("QVCIDSimFreeCount")();
}

QStringList QvcidControl::sent()
{
    QStringList texts;
    const int n = entry<int (*)()>("QVCIDSimSentCount")();
    auto read = entry<int (*)(int, char*, int)>("QVCIDSimSent");
    for (int i = 0; i < n; ++i) {
        // The size goes along with the buffer; the text is decoded up to its terminating zero.
        char buffer[1024];
        read(i, buffer, int(sizeof buffer));
        texts << QString::fromUtf8(buffer);
    }
    return texts;
}
