/*
 * Loads a native library at run time, looks up its functions by name and carries its callback
 * texts over to the thread of a Qt object. open registers the object as receiver and passes two
 * static callbacks to the library; both go through post, which copies the text and queues it. On
 * the object's thread, raw texts leave unchanged, while event texts are searched by handleEvent
 * and become signals. Queued delivery needs a running event loop in that thread.
 */
#include "messaging/logic/DeviceLibrary.h"

#include "platform/logic/TextCodec.h"

#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>

#include <mutex>

namespace {

using Callback = void (*)(const char*);
using InitFunction = int (*)(Callback, Callback);
using FreeFunction = void (*)(int);
using TypeFunction = int (*)();
using SendFunction = int (*)(const char16_t*, int);

// The one instance the callbacks reach; guarded, because they come from the library's thread.
std::mutex g_mutex;
// Set by open before the library is started. Whoever clears it first checks that it still names
// itself, because another instance may have opened later and taken over.
DeviceLibrary* g_receiver = nullptr;

// The library's texts are single-byte text of the system code page.
QString decode(const char* text)
{
    return TextCodec::fromGbk(QByteArray(text));
}

} // namespace

DeviceLibrary::DeviceLibrary(QObject* parent)
    : QObject(parent)
{ }

DeviceLibrary::~DeviceLibrary()
{
    free();
    std::lock_guard lock(g_mutex);
    if (g_receiver == this)
        g_receiver = nullptr;
}

QStringList DeviceLibrary::candidates(const QString& applicationPath)
{
    return {QDir(applicationPath).filePath(QStringLiteral("libQVCIDDLL.so")), QStringLiteral("QVCIDDLL")};
}

int DeviceLibrary::open(const QStringList& fileNames)
{
    // The device must be released while the old library is still loaded, since free looks up
    // QVCIDFree in it.
    free();
    if (m_library.isLoaded())
        m_library.unload();
    for (const QString& name : fileNames) {
        m_library.setFileName(name);
        if (m_library.load())
            break;
    }
    if (!m_library.isLoaded())
        return 0;
    auto init = reinterpret_cast<InitFunction>(m_library.resolve("QVCIDInit"));
    if (!init)
        return 0;
    {
        // The receiver is in place before init runs, so a text sent during init is not lost. The
        // lock ends with this block: the mutex is not recursive, and a callback made from inside
        // init would otherwise block on it.
        std::lock_guard lock(g_mutex);
        g_receiver = this;
    }
    m_handle = init(&DeviceLibrary::eventProc, &DeviceLibrary::rawProc);
    // Negative results are folded into 0, so callers need to know one value for no device.
    if (m_handle <= 0) {
        m_handle = 0;
        std::lock_guard lock(g_mutex);
        if (g_receiver == this)
            g_receiver = nullptr;
    }
    return m_handle;
}

void DeviceLibrary::free()
{
    if (m_handle > 0) {
        if (auto release = reinterpret_cast<FreeFunction>(m_library.resolve("QVCIDFree")))
            release(m_handle);
        m_handle = 0;
    }
    std::lock_guard lock(g_mutex);
    if (g_receiver == this)
        g_receiver = nullptr;
}

int DeviceLibrary::getType() const
{
    if (!m_library.isLoaded())
        return 0;
    // QLibrary::resolve is not const, hence the cast in this const method.
    auto type = reinterpret_cast<TypeFunction>(const_cast<QLibrary&>(m_library).resolve("QVCIDGetType"));
    return type ? type() : 0;
}

int DeviceLibrary::sendCmd(const QString& command) const
{
    if (!m_library.isLoaded())
        return -1;
    auto send = reinterpret_cast<SendFunction>(const_cast<QLibrary&>(m_library).resolve("QVCIDSendCmd"));
    if (!send)
        return -1;
    // The length is counted in UTF-16 units, not in bytes.
    return send(reinterpret_cast<const char16_t*>(command.utf16()), int(command.size()));
}

QString DeviceLibrary::callerNumber(const QString& text, bool dropFirstDigit)
{
    // The number must be framed by line breaks on both sides, so a report cut off before its
    // closing break gives no number.
    static const QRegularExpression re(QStringLiteral("\\r\\nNUM=(\\d+)\\r\\n"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    QString number = m.captured(1);
    if (dropFirstDigit)
        number.remove(0, 1);
    return number;
}

void DeviceLibrary::eventProc(const char* text)
{
    post(text, false);
}

void DeviceLibrary::rawProc(const char* text)
{
    post(text, true);
}

void DeviceLibrary::post(const char* text, bool raw)
{
    if (!text)
        return;
    // Copied before the library's thread goes on; handled on the receiver's thread, or not at all once it is gone.
    const QString copy = decode(text);
    // Held until the call is queued. The destructor takes the same lock, so the receiver cannot be
    // destroyed between the null test and invokeMethod.
    std::lock_guard lock(g_mutex);
    if (!g_receiver)
        return;
    QPointer<DeviceLibrary> receiver(g_receiver);
    QMetaObject::invokeMethod(
        g_receiver,
        [receiver, copy, raw] {
            if (!receiver)
                return;
            if (raw)
                emit receiver->rawText(copy);
            else
                receiver->handleEvent(copy);
        },
        Qt::QueuedConnection);
}

void DeviceLibrary::handleEvent(const QString& text)
{
    // The three tests are independent, as one text may hold several reports. The close request
    // goes out even if no number can be read. OFFHOOK does not contain ONHOOK, so the handset
    // tests do not trigger each other.
    if (text.contains(QLatin1String("NUM="))) {
        emit dialWindowCloseRequested();
        const QString number = callerNumber(text, m_dropFirstDigit);
        // A one-digit number loses its only digit: nothing to show.
        if (!number.isEmpty())
            emit incomingCall(number);
    }
    if (text.contains(QLatin1String("ONHOOK\r\n\r\nOK\r\n")))
        emit handsetPutDown();
    if (text.contains(QLatin1String("OFFHOOK\r\n\r\nOK\r\n")))
        emit handsetLifted();
}
