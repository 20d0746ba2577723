#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

/**
 * A fresh application folder for one test: a copy of the shipped files of build/app (the empty
 * database among them) in a temporary folder, made the program's application folder, with a
 * settings folder of its own so that registry values of the test stay apart.
 */
class AppFolder
{
public:
    /// Copies the named shipped files (by default the empty database and the number-origin files).
    explicit AppFolder(const QStringList& shippedFiles
        = {QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"), QStringLiteral("city.xml")});
    ~AppFolder();
    AppFolder(const AppFolder&) = delete;
    AppFolder& operator=(const AppFolder&) = delete;

    QString path() const; // with a trailing slash
    QString file(const QString& name) const;
    QString configPath() const;

    /// The folder build/app of the build under test.
    static QString shippedFolder();
    /// The source tree (for fixtures).
    static QString sourceFolder();

    /// Starts the real program copied into the folder (listed among the shipped files), with the folder's
    /// settings and the environment given; false when it did not start.
    bool startProgram(QProcess& program, const QProcessEnvironment& environment) const;

    /// Makes DM_ADOConn and runs its set-up; false when the set-up ended the program.
    bool openDataModule();
    void closeDataModule();

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
};
