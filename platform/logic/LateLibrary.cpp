/*
 * Opens shared libraries on demand with dlopen and looks their functions up by name.
 * shippedEntry() and function() both go through find(), which runs load() first, so a lookup needs
 * no earlier call. load() keeps its one result, good or bad, for the object's life.
 */
#include "platform/logic/LateLibrary.h"

#include "platform/logic/AppInfo.h"

#include <QFile>
#include <QMutex>

#include <dlfcn.h>
#include <map>

LateLibrary::LateLibrary(QByteArray fileName)
    : m_fileName(std::move(fileName))
{ }

void* LateLibrary::shippedEntry(const QString& fileName, const char* entry, QString* error)
{
    static QMutex lock;
    static std::map<QString, LateLibrary*> modules;
    LateLibrary* module = nullptr;
    {
        QMutexLocker locked(&lock);
        LateLibrary*& known = modules[fileName];
        if (!known) {
            const QString path = AppInfo::shippedFile(fileName);
            known = new LateLibrary(QFile::encodeName(path.isEmpty() ? fileName : path));
        }
        module = known;
    }
    // Outside the lock, so a slow opening of one module does not hold up a lookup in another;
    // call_once in load() guards the opening itself.
    return module->find(entry, error);
}

bool LateLibrary::load(QString* error)
{
    std::call_once(m_once, [this] {
        m_handle = dlopen(m_fileName.constData(), RTLD_LAZY | RTLD_LOCAL);
        // The reason is kept as text now, because dlerror() reports a failure just once and later
        // callers need it too.
        if (!m_handle)
            m_error = QStringLiteral("无法载入程序库%1：%2")
                          .arg(QFile::decodeName(m_fileName), QString::fromLocal8Bit(dlerror()));
    });
    if (!m_handle && error)
        *error = m_error;
    return m_handle != nullptr;
}

void* LateLibrary::find(const char* name, QString* error)
{
    if (!load(error))
        return nullptr;
    void* found = dlsym(m_handle, name);
    if (!found && error)
        *error = QStringLiteral("程序库%1中没有%2。").arg(QFile::decodeName(m_fileName), QString::fromUtf8(name));
    return found;
}

void* LateLibrary::function(const char* name)
{
    QString error;
    void* found = find(name, &error);
    if (!found)
        qFatal("%s", qUtf8Printable(error));
    return found;
}
