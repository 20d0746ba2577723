#include "core/logic/Passwords.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

#include <nettle/pbkdf2.h>

namespace {
const QString kScheme = QStringLiteral("pbkdf2-sha256");
const int kIterations = 100000;
const int kSaltBytes = 16;
const int kHashBytes = 32;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray key = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    pbkdf2_hmac_sha256(size_t(key.size()), reinterpret_cast<const uint8_t*>(key.constData()), unsigned(iterations),
        size_t(salt.size()), reinterpret_cast<const uint8_t*>(salt.constData()), size_t(out.size()),
        reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QString& stored, Parsed* parsed)
{
    // $pbkdf2-sha256$<iterations>$<salt>$<hash>, salt and hash in base64
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 5 || !parts.at(0).isEmpty() || parts.at(1) != kScheme)
        return false;
    bool ok = false;
    parsed->iterations = parts.at(2).toInt(&ok);
    if (!ok || parsed->iterations < 1)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts.at(3).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts.at(4).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes)
        return false;
    parsed->salt = salt.decoded;
    parsed->hash = hash.decoded;
    return true;
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}
} // namespace

namespace Passwords {

QString hash(const QString& password)
{
    if (password.isEmpty())
        return QStringLiteral("");
    QByteArray salt(kSaltBytes, '\0');
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return QStringLiteral("$%1$%2$%3$%4")
        .arg(kScheme)
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(password, salt, kIterations).toBase64()));
}

bool isHashed(const QString& stored)
{
    Parsed parsed;
    return parse(stored, &parsed);
}

bool matches(const QString& stored, const QString& typed)
{
    if (stored.isEmpty() || typed.isEmpty())
        return stored.isEmpty() && typed.isEmpty();
    Parsed parsed;
    if (parse(stored, &parsed))
        return sameBytes(derive(typed, parsed.salt, parsed.iterations), parsed.hash);
    return stored == typed;
}

QString rememberToken(const QString& stored, int userId)
{
    const QByteArray message = "OrvaneCRM remembered login " + QByteArray::number(userId);
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, stored.toUtf8(), QCryptographicHash::Sha256).toBase64());
}

bool tokenMatches(const QString& stored, int userId, const QString& token)
{
    return !token.isEmpty() && sameBytes(rememberToken(stored, userId).toLatin1(), token.toLatin1());
}

} // namespace Passwords
