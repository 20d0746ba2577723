#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

/** Independent programs on this machine that check our results: OpenSSL and Debian's Python. */
namespace Peers {

/// OpenSSL's DES-ECB (legacy provider) with its PKCS#5 padding, over the key as we pad it (first eight bytes,
/// spaces after a shorter key); `extraArgs` such as "-nopad". On failure `error` holds OpenSSL's complaint.
QByteArray opensslDes(
    const QByteArray& data, const QByteArray& key, bool decrypt, QString* error, const QStringList& extraArgs = {});

/// Runs a program with its input on its standard input; its standard output, or nothing with `error` set when
/// it fails.
QByteArray run(const QString& program, const QStringList& args, const QByteArray& input, QString* error);

/// Runs a script with /usr/bin/python3 (where Debian's modules are), the input on its standard input;
/// its standard output, or nothing with `error` set when it fails.
QByteArray python(const QString& script, const QByteArray& input, QString* error);

} // namespace Peers
