#pragma once

#include "platform/QtTranslations.h"
#include "platform/logic/InstanceLock.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;

/**
 * What the start builds after the main window is up: the calendar and the outbox, each in a turn of the event loop of
 * its own a moment after the main window's first paint, and at once when the user acts before then.
 */
class RestOfTheStart : public QObject
{
public:
    explicit RestOfTheStart(QWidget* mainWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Step { Calendar, Outbox, Counters, Done };

    void queueNext();
    void runStep();
    void finish();

    Step m_step = Step::Calendar;
    bool m_queued = false;
    bool m_busy = false;
};

/**
 * The start of the program: the date format check, the single-instance guard, the data module,
 * the login and the three long-lived windows. Its end frees them and gives the guard back.
 */
class StartUp
{
public:
    StartUp();
    ~StartUp();
    StartUp(const StartUp&) = delete;
    StartUp& operator=(const StartUp&) = delete;

    /// Runs the start up to the message loop; false when the program ends instead.
    bool run();
    /// The exit status after run() answered false: 0 when the user chose to end, 1 when the start failed.
    int exitCode() const { return m_exitCode; }

    static QString dateFormatQuestion(const QString& format);

private:
    bool fail();
    /// Opens the database, with a note while another program holds the file and the progress of an upgrade.
    bool createDataModule();

    QtChinese m_qtChinese;
    InstanceLock m_guard;
    int m_exitCode = 0;
    QPointer<RestOfTheStart> m_rest;
};
