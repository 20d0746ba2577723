#pragma once

#include <QString>

/**
 * Login passwords as S_User keeps them: a salted PBKDF2-SHA256 hash, or an empty text for a user
 * without password. A password still stored in clear (an older database) is accepted as it is.
 */
namespace Passwords {

/// The stored form of a password: empty for an empty password, otherwise a salted hash.
QString hash(const QString& password);
/// True when the stored text is a hash of ours rather than a password in clear.
bool isHashed(const QString& stored);
/// True when the typed password is the stored one; an empty password matches only an empty store.
bool matches(const QString& stored, const QString& typed);

/// What the remembered login keeps instead of the password: it proves the stored password without revealing it.
QString rememberToken(const QString& stored, int userId);
bool tokenMatches(const QString& stored, int userId, const QString& token);

} // namespace Passwords
