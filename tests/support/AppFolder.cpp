/*
 * Gives a test private copies of chosen build files and a private settings folder, then points the
 * running process at both. The constructor saves XDG_CONFIG_HOME before replacing it; the
 * destructor closes the data module first and then puts the variable back. That variable, the
 * application path and DM_ADOConn belong to the whole process, so only one folder can be in effect
 * at a time.
 */
#include "tests/support/AppFolder.h"

#include "core/logic/UnitDM.h"
#include "platform/logic/AppInfo.h"

#include <QDir>
#include <QFile>
#include <QtTest>

AppFolder::AppFolder(const QStringList& shippedFiles)
{
    QDir().mkpath(m_dir.path() + QStringLiteral("/app"));
    QDir().mkpath(configPath());
    for (const QString& name : shippedFiles) {
        const QString source = shippedFolder() + name;
        // A failed copy only warns, so the test goes on without that file.
        if (!QFile::copy(source, file(name)))
            qWarning("AppFolder: cannot copy %s", qPrintable(source));
        // QFile::copy carries the source's permissions over, so a read-only original would give a
        // copy the test can't write. This also drops the execute bit, which startProgram sets
        // again.
        QFile(file(name)).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configPath().toLocal8Bit());
    AppInfo::setApplicationPath(path());
}

AppFolder::~AppFolder()
{
    closeDataModule();
    // An unset variable and an empty one both read as empty here, so both end up unset.
    if (m_oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    // Leaves the temporary folder in case it is the current one, since m_dir removes it after this
    // body.
    QDir::setCurrent(QDir::tempPath());
}

QString AppFolder::path() const
{
    return m_dir.path() + QStringLiteral("/app/");
}

QString AppFolder::file(const QString& name) const
{
    return path() + name;
}

bool AppFolder::startProgram(QProcess& program, const QProcessEnvironment& environment) const
{
    const QString executable = file(QStringLiteral("OrvaneCRM"));
    QFile::setPermissions(executable, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = environment;
    // Inserted last, so it wins over any value in the caller's environment.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configPath());
    program.setProcessEnvironment(env);
    // A copy of the program just written may still be open for writing in a child that another thread forked
    // meanwhile (exec then fails with "text file busy"): try again shortly.
    for (int attempt = 0; attempt < 10; ++attempt) {
        program.start(executable, {});
        if (program.waitForStarted())
            return true;
        qWarning("AppFolder: %s did not start: %s", qPrintable(executable), qPrintable(program.errorString()));
        QThread::msleep(200);
    }
    return false;
}

QString AppFolder::configPath() const
{
    return m_dir.path() + QStringLiteral("/config");
}

QString AppFolder::shippedFolder()
{
    // The build's own folders when the test runs by hand, outside ctest.
    QString dir = qEnvironmentVariable("ORVANE_APP_DIR", QStringLiteral(ORVANE_BUILD_APP_DIR));
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString AppFolder::sourceFolder()
{
    QString dir = qEnvironmentVariable("ORVANE_SOURCE_DIR", QStringLiteral(ORVANE_BUILD_SOURCE_DIR));
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool AppFolder::openDataModule()
{
    closeDataModule();
    DM_ADOConn = new TDM_ADOConn;
    return DM_ADOConn->DataModuleCreate();
}

void AppFolder::closeDataModule()
{
    delete DM_ADOConn;
    // Null makes a second close harmless: the destructor closes again after a test has done so
    // itself.
    DM_ADOConn = nullptr;
}
