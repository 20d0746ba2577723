#pragma once

#include <QByteArray>
#include <QString>

#include <mutex>
#include <utility>

/**
 * A shared library opened at its first use rather than at the program's start: the loader then spends nothing on it
 * (nor on the libraries it brings) before the login shows. Its functions are called through `ORVANE_LATE_CALL`
 * wrappers; whoever calls them first checks `load()`, which says in Chinese why the library cannot be had.
 */
class LateLibrary
{
public:
    /// `fileName`: the library's name as the loader knows it ("libzip.so.4"), or its path.
    explicit LateLibrary(QByteArray fileName);
    /// A module of the program's own, shipped beside it (see `AppInfo::shippedFile`). The program keeps it for its
    /// whole run.
    static LateLibrary* shippedModule(const QString& fileName);
    LateLibrary(const LateLibrary&) = delete;
    LateLibrary& operator=(const LateLibrary&) = delete;

    /// Opens the library once; false, with the reason, when it cannot be opened.
    bool load(QString* error = nullptr);
    /// A function of the library; the program stops with the reason when the library or the function is missing
    /// (the callers have checked `load()` first).
    void* function(const char* name);

private:
    const QByteArray m_fileName;
    std::once_flag m_once;
    void* m_handle = nullptr;
    QString m_error;
};

// A wrapper in the enclosing namespace that calls the library's function of that name, its types taken from the
// library's own header; the function is looked up at its first call.
#define ORVANE_LATE_CALL(library, name)                                                                                \
    template<typename... Args> inline auto name(Args&&... args)                                                        \
    {                                                                                                                  \
        static const auto call = reinterpret_cast<decltype(&::name)>(library().function(#name));                       \
        return call(std::forward<Args>(args)...);                                                                      \
    }
