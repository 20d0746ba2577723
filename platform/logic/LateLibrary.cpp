#include "platform/logic/LateLibrary.h"

#include "platform/logic/AppInfo.h"

#include <QFile>

#include <dlfcn.h>

LateLibrary::LateLibrary(QByteArray fileName)
    : m_fileName(std::move(fileName))
{ }

LateLibrary* LateLibrary::shippedModule(const QString& fileName)
{
    const QString path = AppInfo::shippedFile(fileName);
    return new LateLibrary(QFile::encodeName(path.isEmpty() ? fileName : path));
}

bool LateLibrary::load(QString* error)
{
    std::call_once(m_once, [this] {
        m_handle = dlopen(m_fileName.constData(), RTLD_LAZY | RTLD_LOCAL);
        if (!m_handle)
            m_error = QStringLiteral("无法载入程序库%1：%2")
                          .arg(QFile::decodeName(m_fileName), QString::fromLocal8Bit(dlerror()));
    });
    if (!m_handle && error)
        *error = m_error;
    return m_handle != nullptr;
}

void* LateLibrary::function(const char* name)
{
    QString error;
    if (!load(&error))
        qFatal("%s", qUtf8Printable(error));
    void* found = dlsym(m_handle, name);
    if (!found)
        qFatal("%s",
            qUtf8Printable(
                QStringLiteral("程序库%1中没有%2。").arg(QFile::decodeName(m_fileName), QString::fromUtf8(name))));
    return found;
}
