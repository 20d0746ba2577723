#pragma once

#include <QLibrary>
#include <QObject>
#include <QString>
#include <QStringList>

/**
 * The maker's caller-id library ("QVCIDDLL"), loaded by name at run time. Without the library, or when it
 * reports no device, the handle is 0 and every call answers "no device". The library calls back on a thread
 * of its own: the callbacks copy the text and only queue its handling to the thread of this object, where the
 * signals leave. Only one instance receives callbacks at a time (the library has no user data to tell them apart).
 */
class DeviceLibrary : public QObject
{
    Q_OBJECT
public:
    explicit DeviceLibrary(QObject* parent = nullptr);
    /// Frees the device first, so that no callback is left to reach this object.
    ~DeviceLibrary() override;
    DeviceLibrary(const DeviceLibrary&) = delete;
    DeviceLibrary& operator=(const DeviceLibrary&) = delete;

    /// The library files tried in order: the application folder's, then the system's.
    static QStringList candidates(const QString& applicationPath);

    /// Loads the first library found and calls QVCIDInit; answers the handle (0: no device).
    int open(const QStringList& fileNames);
    /// QVCIDFree for a handle above 0; the handle is 0 afterwards.
    void free();
    int handle() const { return m_handle; }
    bool isLoaded() const { return m_library.isLoaded(); }

    /// QVCIDGetType: 0 no device, 1 caller-id box, 2 with recording and dialing, 3 dual line.
    int getType() const;
    /// QVCIDSendCmd; 0 accepted, else the library's error code (-1 without library).
    int sendCmd(const QString& command) const;

    /// "去掉来电号码第一位数字": the first digit of a caller number is dropped.
    void setDropFirstDigit(bool drop) { m_dropFirstDigit = drop; }

    /// The caller number of a "NUM=" text, or empty when the text holds none (or nothing is left of it).
    static QString callerNumber(const QString& text, bool dropFirstDigit);

signals:
    /// A "NUM=" text: an open dialing window should close.
    void dialWindowCloseRequested();
    /// A landline caller number ("座机来电").
    void incomingCall(const QString& number);
    void handsetLifted(); // "OFFHOOK\r\n\r\nOK\r\n"
    void handsetPutDown(); // "ONHOOK\r\n\r\nOK\r\n"
    /// Every text of the raw callback, unchanged.
    void rawText(const QString& text);

private:
    static void eventProc(const char* text);
    static void rawProc(const char* text);
    static void post(const char* text, bool raw);
    void handleEvent(const QString& text);

    QLibrary m_library;
    int m_handle = 0;
    bool m_dropFirstDigit = false;
};
