/*
 * Passes data through other programs, so that a test can compare their results with its own.
 * opensslDes and python only build the arguments; run() starts the process, feeds it and collects
 * its output.
 */
#include "tests/support/Peers.h"

#include <QProcess>

namespace Peers {

QByteArray run(const QString& program, const QStringList& args, const QByteArray& input, QString* error)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted()) {
        *error = program + QStringLiteral(" cannot start");
        return {};
    }
    process.write(input);
    // A program that reads its input to the end would wait for more until the time limit if the
    // channel stayed open.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    return process.readAllStandardOutput();
}

QByteArray opensslDes(
    const QByteArray& data, const QByteArray& key, bool decrypt, QString* error, const QStringList& extraArgs)
{
    // A key "abc" is padded with five spaces and passed in hex as 6162632020202020.
    QByteArray k = key.left(8);
    k.append(8 - k.size(), ' ');
    // Single DES is in OpenSSL's legacy provider; naming a provider stops the default one from
    // loading by itself, so both are named.
    QStringList args {QStringLiteral("enc"), QStringLiteral("-des-ecb"), QStringLiteral("-K"),
        QString::fromLatin1(k.toHex()), QStringLiteral("-provider"), QStringLiteral("legacy"),
        QStringLiteral("-provider"), QStringLiteral("default")};
    if (decrypt)
        args << QStringLiteral("-d");
    args << extraArgs;
    return run(QStringLiteral("openssl"), args, data, error);
}

QByteArray python(const QString& script, const QByteArray& input, QString* error)
{
    return run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script}, input, error);
}

} // namespace Peers
