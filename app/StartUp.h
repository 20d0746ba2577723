#pragma once

#include "platform/QtTranslations.h"
#include "platform/logic/InstanceLock.h"

#include <QStringList>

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

    static QString dateFormatQuestion(const QString& format);

private:
    QtChinese m_qtChinese;
    InstanceLock m_guard;
};
