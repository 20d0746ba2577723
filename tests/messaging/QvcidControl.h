#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

/** The control entries of the caller-id library stand-in (tests/sim/qvcid), for scripting it from a test. */
class QvcidControl
{
public:
    /// The stand-in library file of this build.
    static QString path();

    bool load();
    QString error() const { return m_library.errorString(); }

    void reset();
    void setInitHandle(int handle);
    void setType(int type);
    void setSendResult(int result);
    /// Calls back from a thread of the library's own, `times` times in a row.
    void fire(bool raw, const char* text, int times = 1);
    /// Waits until the callback threads have ended.
    void join();
    int freeCount();
    QStringList sent();

private:
    template<class F> F entry(const char* name) { return reinterpret_cast<F>(m_library.resolve(name)); }
    QLibrary m_library;
};
