#include "core/logic/Users.h"

#include "core/logic/Passwords.h"
#include "platform/logic/Database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {
QString flagColumns()
{
    QStringList names;
    for (int n = 1; n <= UserRecord::kFlagCount; ++n)
        names << QStringLiteral("L%1").arg(n);
    return names.join(QStringLiteral(", "));
}
} // namespace

UserStore::UserStore(const QSqlDatabase& db)
    : m_db(db)
{ }

std::optional<QString> UserStore::storedPassword(int userId)
{
    QSqlQuery q = Db::query(m_db, QStringLiteral("select user_Pass from S_User where user_Id = ?"), {userId});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

bool UserStore::checkPassword(int userId, const QString& password)
{
    const std::optional<QString> stored = storedPassword(userId);
    if (!stored || !Passwords::matches(*stored, password))
        return false;
    if (!stored->isEmpty() && !Passwords::isHashed(*stored)) {
        Db::exec(m_db, QStringLiteral("update S_User set user_Pass = ? where user_Id = ? and user_Pass = ?"),
            {Passwords::hash(password), userId, *stored});
    }
    return true;
}

bool UserStore::checkRememberToken(int userId, const QString& token)
{
    const std::optional<QString> stored = storedPassword(userId);
    return stored && Passwords::tokenMatches(*stored, userId, token);
}

QString UserStore::rememberToken(int userId)
{
    const std::optional<QString> stored = storedPassword(userId);
    return stored ? Passwords::rememberToken(*stored, userId) : QString();
}

bool UserStore::setPassword(int userId, const QString& password, QString* error)
{
    return Db::exec(m_db, QStringLiteral("update S_User set user_Pass = ? where user_Id = ?"),
        {Passwords::hash(password), userId}, error);
}

std::optional<UserRecord> UserStore::load(int userId, bool* hasPassword)
{
    QSqlQuery q = Db::query(m_db,
        QStringLiteral("select user_Id, user_name, user_Pass, %1 from S_User where user_Id = ?").arg(flagColumns()),
        {userId});
    if (!q.next())
        return std::nullopt;
    UserRecord user;
    user.id = q.value(0).toInt();
    user.name = q.value(1).toString();
    if (hasPassword)
        *hasPassword = !q.value(2).toString().isEmpty();
    for (int n = 1; n <= UserRecord::kFlagCount; ++n)
        user.setFlag(n, q.value(2 + n).toInt() != 0);
    return user;
}

bool UserStore::save(UserRecord& user, const std::optional<QString>& password, QString* error)
{
    QVariantList values {user.name};
    for (bool on : user.flags)
        values << int(on);
    if (user.id == 0) {
        QStringList marks(UserRecord::kFlagCount + 2, QStringLiteral("?"));
        values.insert(1, Passwords::hash(password.value_or(QString())));
        Db::Transaction transaction(m_db);
        if (!Db::exec(m_db,
                QStringLiteral("insert into S_User (user_name, user_Pass, %1) values (%2)")
                    .arg(flagColumns(), marks.join(QStringLiteral(", "))),
                values, error))
            return false;
        const QVariant id = Db::scalar(m_db, QStringLiteral("select last_insert_rowid()"), {}, error);
        if (!id.isValid() || !transaction.commit()) {
            if (error && error->isEmpty())
                *error = transaction.error();
            return false;
        }
        user.id = id.toInt();
        return true;
    }
    QStringList sets {QStringLiteral("user_name = ?")};
    for (int n = 1; n <= UserRecord::kFlagCount; ++n)
        sets << QStringLiteral("L%1 = ?").arg(n);
    if (password) {
        sets << QStringLiteral("user_Pass = ?");
        values << Passwords::hash(*password);
    }
    values << user.id;
    QSqlQuery q = Db::query(m_db,
        QStringLiteral("update S_User set %1 where user_Id = ?").arg(sets.join(QStringLiteral(", "))), values, error);
    if (!q.isActive())
        return false;
    if (q.numRowsAffected() != 1) {
        if (error)
            *error = QStringLiteral("该用户已不存在。");
        return false;
    }
    return true;
}

bool UserStore::remove(int userId, QString* error)
{
    return Db::exec(m_db, QStringLiteral("delete from S_User where user_Id = ?"), {userId}, error);
}

bool UserStore::nameTaken(const QString& name, int exceptId)
{
    return Db::scalar(m_db, QStringLiteral("select count(*) from S_User where user_name = ? and user_Id <> ?"),
               {name, exceptId})
               .toInt()
        > 0;
}

int UserStore::userCount()
{
    return Db::scalar(m_db, QStringLiteral("select count(*) from S_User")).toInt();
}

int UserStore::managerCount()
{
    return Db::scalar(m_db, QStringLiteral("select count(*) from S_User where L11 = 0")).toInt();
}

bool UserStore::isManager(int userId)
{
    return Db::scalar(m_db, QStringLiteral("select count(*) from S_User where user_Id = ? and L11 = 0"), {userId})
               .toInt()
        > 0;
}

UserListModel::UserListModel(const QSqlDatabase& db, QObject* parent)
    : QSqlQueryModel(parent)
    , m_db(db)
{
    refresh();
}

void UserListModel::refresh()
{
    // The model moves back and forth over its rows: not a forward-only query.
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("select user_Id, user_name, L11, L1, L2, L3, L4, L5, L6, L7, L8, L9, L10, L12, L13, L14, "
                          "L15, L16 from S_User order by user_Id"));
    setQuery(std::move(q));
    while (canFetchMore())
        fetchMore();
}

int UserListModel::userIdAt(int row) const
{
    return QSqlQueryModel::data(index(row, UserId)).toInt();
}

int UserListModel::rowOfUser(int userId) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (userIdAt(row) == userId)
            return row;
    }
    return -1;
}

QVariant UserListModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && index.column() > UserName) {
        const bool on = QSqlQueryModel::data(index, Qt::DisplayRole).toInt() != 0;
        if (role == Qt::CheckStateRole)
            return on ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return QVariant();
    }
    return QSqlQueryModel::data(index, role);
}

QVariant UserListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const titles[ColumnCount] = {"user_Id", "用户名", "禁止管理用户", "禁止删除客户资料",
        "禁止修改客户资料", "禁止导出和打印客户资料", "禁止导出和打印交流记录", "禁止管理短信",
        "禁止查看进货价格和修改库存", "禁止入库登记", "禁止查看入库单", "禁止删除入库单", "禁止查看销售统计",
        "禁止备份和恢复数据库", "禁止查看供应商信息", "禁止查看联系电话", "禁止销售管理", "禁止管理费用"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromUtf8(titles[section]);
    return QSqlQueryModel::headerData(section, orientation, role);
}
