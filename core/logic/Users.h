#pragma once

#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QString>

#include <array>
#include <optional>

/** One login user of S_User as the user editor holds it: name and the deny flags L1 … L21. */
struct UserRecord
{
    static const int kFlagCount = 21;

    int id = 0; // 0 until stored
    QString name;
    std::array<bool, kFlagCount> flags {};

    bool flag(int n) const { return flags[size_t(n - 1)]; }
    void setFlag(int n, bool on) { flags[size_t(n - 1)] = on; }
};

/** The SQL of S_User: passwords, users and the rules that keep a manager. Every value is bound. */
class UserStore
{
public:
    explicit UserStore(const QSqlDatabase& db);

    /// True when `password` is the user's; an empty one matches a user without password.
    /// A password the database still holds in clear is hashed once it has been matched.
    bool checkPassword(int userId, const QString& password);
    /// True when the token of a remembered login still fits the user's stored password.
    bool checkRememberToken(int userId, const QString& token);
    /// The token to remember a login by; empty when there is no such user.
    QString rememberToken(int userId);
    bool setPassword(int userId, const QString& password, QString* error = nullptr);

    std::optional<UserRecord> load(int userId, bool* hasPassword = nullptr);
    /// Inserts a user with id 0 (and sets its id) or updates one; `password` replaces the stored one when given.
    bool save(UserRecord& user, const std::optional<QString>& password, QString* error = nullptr);
    bool remove(int userId, QString* error = nullptr);

    /// True when another user than `exceptId` has this name (names compare without case).
    bool nameTaken(const QString& name, int exceptId = 0);
    int userCount();
    /// Users allowed to manage users (L11 not set).
    int managerCount();
    bool isManager(int userId);

private:
    std::optional<QString> storedPassword(int userId);

    QSqlDatabase m_db;
};

/** The user list: the name and the deny flags in the order of the list window, flags as check marks. */
class UserListModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    enum Column {
        UserId,
        UserName,
        L11,
        L1,
        L2,
        L3,
        L4,
        L5,
        L6,
        L7,
        L8,
        L9,
        L10,
        L12,
        L13,
        L14,
        L15,
        L16,
        ColumnCount
    };

    explicit UserListModel(const QSqlDatabase& db, QObject* parent = nullptr);

    void refresh();
    int userIdAt(int row) const;
    int rowOfUser(int userId) const;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QSqlDatabase m_db;
};
