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
    /// The function `entry` of a module of the program's own, shipped beside it (see `AppInfo::shippedFile`), opened
    /// at the first call for the program's whole run; null, with the reason, when it cannot be had.
    static void* shippedEntry(const QString& fileName, const char* entry, QString* error = nullptr);
    LateLibrary(const LateLibrary&) = delete;
    LateLibrary& operator=(const LateLibrary&) = delete;

    /// Opens the library once; false, with the reason, when it cannot be opened.
    bool load(QString* error = nullptr);
    /// A function of the library; the program stops with the reason when the library or the function is missing
    /// (the callers have checked `load()` first).
    void* function(const char* name);

private:
    /// A function of the library; null, with the reason, when the library or the function is missing.
    void* find(const char* name, QString* error);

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
