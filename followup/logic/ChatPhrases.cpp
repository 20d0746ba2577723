/*
 * Stores the chat folders, their texts and the window settings through SQL on the caller's
 * connection, keeping nothing between calls but constant tables. Changes of several steps run in a
 * transaction and carry one `problem` text along: a step runs while it is empty, so the first
 * failure is the one reported. The settings row has to be made by readSetup before writeSetup can
 * change it.
 */
#include "followup/logic/ChatPhrases.h"

#include "platform/logic/Database.h"

#include <QSqlQuery>

#include <array>

namespace ChatPhrases {

namespace {
// The answer is false in every case, so a caller can report and leave in one statement.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

struct NamedColor
{
    const char* identifier;
    quint32 rgb;
};
// The order is the one colorIdentifiers hands out; red is the high byte of the value.
constexpr std::array<NamedColor, 16> kColors {{{"clBlack", 0x000000}, {"clMaroon", 0x800000}, {"clGreen", 0x008000},
    {"clOlive", 0x808000}, {"clNavy", 0x000080}, {"clPurple", 0x800080}, {"clTeal", 0x008080}, {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0xFF0000}, {"clLime", 0x00FF00}, {"clYellow", 0xFFFF00}, {"clBlue", 0x0000FF},
    {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF}, {"clWhite", 0xFFFFFF}}};

const QStringList kSetupColumns = {QStringLiteral("posTop"), QStringLiteral("posLeft"), QStringLiteral("posHeight"),
    QStringLiteral("posWidth"), QStringLiteral("cFontName"), QStringLiteral("cFontSize"), QStringLiteral("cFontColor"),
    QStringLiteral("isBold"), QStringLiteral("isIta"), QStringLiteral("isUnder")};

// Siblings under a parent: a top-level folder has an empty parent (or itself, or a parent that is gone).
QString siblingsCondition(int parent)
{
    // The top-level form has no placeholder and the other has one, so `parent` is bound just when
    // it is 0 or more. A folder 7 whose parentId is 7 counts at the top, not under itself.
    return parent < 0 ? QStringLiteral("(parentId is null or parentId = 0 or parentId = ClassId or parentId not in "
                                       "(select ClassId from S_ChatType))")
                      : QStringLiteral("parentId = ? and parentId <> ClassId");
}
} // namespace

TreeTable::Layout folderLayout()
{
    return {QStringLiteral("S_ChatType"), QStringLiteral("ClassId"), QStringLiteral("nodeName"),
        QStringLiteral("parentId")};
}

// A folder without a row and a row without a text both read as an empty string.
QString text(const QSqlDatabase& db, int folderId, QString* error)
{
    return Db::scalar(db, QStringLiteral("select chatText from S_ChatInfo where nodeId = ? limit 1"), {folderId}, error)
        .toString();
}

bool storeText(const QSqlDatabase& db, int folderId, const QString& text, QString* error)
{
    Db::Transaction tx(db);
    if (!tx.isActive())
        return fail(error, tx.error());
    QString problem;
    QSqlQuery update = Db::query(
        db, QStringLiteral("update S_ChatInfo set chatText = ? where nodeId = ?"), {text, folderId}, &problem);
    // SQLite counts matched rows even when the text stays the same, so 0 means that the folder has
    // no row yet and needs one.
    if (problem.isEmpty() && update.numRowsAffected() == 0) {
        Db::exec(
            db, QStringLiteral("insert into S_ChatInfo (nodeId, chatText) values (?, ?)"), {folderId, text}, &problem);
    }
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    return problem.isEmpty() || fail(error, problem);
}

QString nameRefusal(const QSqlDatabase& db, int parent, int folderId, const QString& name)
{
    const QString text = name.trimmed();
    if (text.isEmpty())
        return QStringLiteral("目录名称不能为空。");
    // The order follows the placeholders. Excluding `folderId` lets a folder keep its own name;
    // for a new folder freeName passes -1.
    QVariantList values {text, folderId};
    if (parent >= 0)
        values << parent;
    const int taken = Db::scalar(db,
        QStringLiteral("select count(*) from S_ChatType where nodeName = ? and ClassId <> ? and ")
            + siblingsCondition(parent),
        values)
                          .toInt();
    return taken > 0 ? QStringLiteral("同一级已经有名为“%1”的目录，请换一个名称。").arg(text) : QString();
}

QString freeName(const QSqlDatabase& db, int parent, const QString& wanted)
{
    QString name = wanted;
    // With 新 and 新2 taken, the result is 新3: the number is added to `wanted`, not to the last try.
    for (int n = 2; !nameRefusal(db, parent, -1, name).isEmpty(); ++n)
        name = wanted + QString::number(n);
    return name;
}

FolderDelete deleteFolder(const QSqlDatabase& db, int folderId, QString* error)
{
    Db::Transaction tx(db);
    if (!tx.isActive()) {
        fail(error, tx.error());
        return FolderDelete::Failed;
    }
    QString problem;
    // A folder that is its own parent is not counted as its child; otherwise it could never be
    // deleted.
    const QVariant children
        = Db::scalar(db, QStringLiteral("select count(*) from S_ChatType where parentId = ? and ClassId <> ?"),
            {folderId, folderId}, &problem);
    if (problem.isEmpty() && children.toInt() > 0)
        return FolderDelete::HasChildren;
    if (problem.isEmpty())
        Db::exec(db, QStringLiteral("delete from S_ChatInfo where nodeId = ?"), {folderId}, &problem);
    if (problem.isEmpty())
        Db::exec(db, QStringLiteral("delete from S_ChatType where ClassId = ?"), {folderId}, &problem);
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        fail(error, problem);
        return FolderDelete::Failed;
    }
    return FolderDelete::Deleted;
}

bool readSetup(const QSqlDatabase& db, Setup* setup, bool* existed, QString* error)
{
    QString problem;
    QSqlQuery q = Db::query(db,
        QStringLiteral("select posTop, posLeft, posHeight, posWidth, cFontName, cFontSize, cFontColor, isBold, isIta, "
                       "isUnder from S_ChatSetup limit 1"),
        {}, &problem);
    if (!problem.isEmpty())
        return fail(error, problem);
    if (!q.next()) {
        *existed = false;
        *setup = Setup {};
        setup->fontName = QStringLiteral("宋体");
        return Db::exec(
            db, QStringLiteral("insert into S_ChatSetup (posTop, cFontName) values (-1, ?)"), {setup->fontName}, error);
    }
    *existed = true;
    // Empty numbers read as 0.
    setup->top = q.value(0).toInt();
    setup->left = q.value(1).toInt();
    setup->height = q.value(2).toInt();
    setup->width = q.value(3).toInt();
    setup->fontName = q.value(4).toString();
    setup->fontSize = q.value(5).toInt();
    setup->fontColor = q.value(6).toString();
    // Flags are read as texts: “TRUE”, “是”, “1” and “-1” mean yes; “0”, an empty value and other
    // words mean no.
    const auto yes = [](const QVariant& v) {
        const QString t = v.toString().trimmed();
        return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QStringLiteral("是")
            || t.toInt() != 0;
    };
    setup->bold = yes(q.value(7));
    setup->italic = yes(q.value(8));
    setup->underline = yes(q.value(9));
    return true;
}

bool writeSetup(const QSqlDatabase& db, const QString& column, const QVariant& value, QString* error)
{
    // A column name cannot be bound and goes into the statement as text, so it has to be on the
    // list, in its exact case. The update has no condition because the table holds one row;
    // without that row it changes nothing.
    if (!kSetupColumns.contains(column))
        return fail(error, QStringLiteral("S_ChatSetup has no column %1").arg(column));
    return Db::exec(db, QStringLiteral("update S_ChatSetup set %1 = ?").arg(column), {value}, error);
}

QStringList colorIdentifiers()
{
    QStringList ids;
    for (const NamedColor& c : kColors)
        ids << QLatin1String(c.identifier);
    return ids;
}

std::optional<quint32> colorOf(const QString& identifier)
{
    for (const NamedColor& c : kColors) {
        if (identifier.compare(QLatin1String(c.identifier), Qt::CaseInsensitive) == 0)
            return c.rgb;
    }
    return std::nullopt;
}

QString identifierOf(quint32 rgb)
{
    for (const NamedColor& c : kColors) {
        // The top byte is masked off, so a colour with alpha is found too: 0xFFFF0000 gives clRed.
        if ((rgb & 0xFFFFFF) == c.rgb)
            return QLatin1String(c.identifier);
    }
    return {};
}

} // namespace ChatPhrases
