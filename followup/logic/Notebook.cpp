/*
 * Reads and writes notes and their folders over a connection the caller supplies, and builds the
 * selects that list them. An id of 0 marks a folder or note that has no row yet: saving it
 * inserts, writes the new key back into the caller's variable, and so turns the next save into an
 * update. Failures come back as a return value plus an optional text for the user. The list
 * selects are only assembled here, as SQL with its bound values in placeholder order; the caller
 * runs them and adds the sort order.
 */
#include "followup/logic/Notebook.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlQuery>

namespace Notebook {

namespace {
// Always returns false, so a caller can set the message and leave in one statement; a null error
// drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The column order is a contract: loadNote reads the fields by position 0 to 4. The text ends
// without a space, so what is appended has to begin with one.
const QString kColumns
    = QStringLiteral("select NotesDesId, NotesTypeId, NotesDate, NotesSubject, NotesDes from S_NotesDes");
} // namespace

QList<Folder> folders(const QSqlDatabase& db, QString* error)
{
    QList<Folder> list;
    QSqlQuery q = Db::query(
        db, QStringLiteral("select NotesTypeId, NotesTypeName from S_NotesType order by NotesTypeId"), {}, error);
    while (q.next())
        list.append({q.value(0).toInt(), q.value(1).toString()});
    return list;
}

QString folderName(const QSqlDatabase& db, int folderId)
{
    return Db::scalar(db, QStringLiteral("select NotesTypeName from S_NotesType where NotesTypeId = ?"), {folderId})
        .toString();
}

// The local problem text carries the state: a step runs only while it is empty, and any database
// error falls through to the one Failed exit. folderId must not be null, and it changes only after
// a successful insert.
FolderSave saveFolder(const QSqlDatabase& db, int* folderId, const QString& name, QString* error)
{
    const QString text = name.trimmed();
    if (text.isEmpty()) {
        fail(error, QStringLiteral("请填写文件夹名称。"));
        return FolderSave::Refused;
    }
    QString problem;
    // Leaving out the folder's own key lets a rename keep the present name or change just its
    // case.
    const QVariant taken = Db::scalar(db,
        QStringLiteral("select count(*) from S_NotesType where NotesTypeName = ? and NotesTypeId <> ?"),
        {text, *folderId}, &problem);
    if (problem.isEmpty() && taken.toInt() > 0) {
        fail(error, QStringLiteral("已经有名为“%1”的文件夹，请换一个名称。").arg(text));
        return FolderSave::Refused;
    }
    if (problem.isEmpty() && *folderId == 0) {
        QSqlQuery insert
            = Db::query(db, QStringLiteral("insert into S_NotesType (NotesTypeName) values (?)"), {text}, &problem);
        if (problem.isEmpty())
            *folderId = insert.lastInsertId().toInt();
    } else if (problem.isEmpty()) {
        QSqlQuery update
            = Db::query(db, QStringLiteral("update S_NotesType set NotesTypeName = ? where NotesTypeId = ?"),
                {text, *folderId}, &problem);
        // An update that matches no row is no SQL error, so the row count has to reveal a folder
        // deleted in the meantime. SQLite counts matched rows even if the value stays the same, so
        // saving an unchanged name succeeds.
        if (problem.isEmpty() && update.numRowsAffected() == 0)
            problem = QStringLiteral("这个文件夹已被删除。");
    }
    if (!problem.isEmpty()) {
        fail(error, problem);
        return FolderSave::Failed;
    }
    return FolderSave::Saved;
}

int noteCount(const QSqlDatabase& db, int folderId)
{
    const QVariant n
        = Db::scalar(db, QStringLiteral("select count(*) from S_NotesDes where NotesTypeId = ?"), {folderId});
    // count(*) yields a row even for an empty folder, so an invalid value means the read failed;
    // -1 keeps that apart from a true 0.
    return n.isValid() ? n.toInt() : -1;
}

FolderDelete deleteFolder(const QSqlDatabase& db, int folderId, QString* error)
{
    // The check and the delete in one transaction: a note added meanwhile keeps its folder.
    Db::Transaction tx(db);
    if (!tx.isActive()) {
        fail(error, tx.error());
        return FolderDelete::Failed;
    }
    QString problem;
    const QVariant notes
        = Db::scalar(db, QStringLiteral("select count(*) from S_NotesDes where NotesTypeId = ?"), {folderId}, &problem);
    // This result sets no error text, so the caller has to look at the return value to tell the
    // user why the folder stayed.
    if (problem.isEmpty() && notes.toInt() > 0)
        return FolderDelete::HasNotes;
    if (problem.isEmpty())
        Db::exec(db, QStringLiteral("delete from S_NotesType where NotesTypeId = ?"), {folderId}, &problem);
    if (problem.isEmpty() && !tx.commit())
        problem = tx.error();
    if (!problem.isEmpty()) {
        fail(error, problem);
        return FolderDelete::Failed;
    }
    return FolderDelete::Deleted;
}

// The note is filled only after a row was found; on false it keeps what it held before.
bool loadNote(const QSqlDatabase& db, int noteId, Note* note, QString* error)
{
    QString problem;
    QSqlQuery q = Db::query(db, kColumns + QStringLiteral(" where NotesDesId = ?"), {noteId}, &problem);
    if (!problem.isEmpty())
        return fail(error, problem);
    if (!q.next())
        return fail(error, QStringLiteral("这条记事已被删除。"));
    note->id = q.value(0).toInt();
    // A null folder would read as 0 through toInt; -1 is the value an unfiled Note starts with.
    note->folderId = q.value(1).isNull() ? -1 : q.value(1).toInt();
    note->date = DbDates::fromValue(q.value(2));
    note->subject = q.value(3).toString();
    note->text = q.value(4).toString();
    return true;
}

bool saveNote(const QSqlDatabase& db, Note* note, QString* error)
{
    QString problem;
    const QVariant folder = Db::scalar(
        db, QStringLiteral("select count(*) from S_NotesType where NotesTypeId = ?"), {note->folderId}, &problem);
    if (!problem.isEmpty())
        return fail(error, problem);
    if (folder.toInt() == 0)
        return fail(error, QStringLiteral("请选择记事文件夹！"));
    // The order fits the placeholders of both statements below; the update appends the id for its
    // where clause.
    const QVariantList values {note->folderId, DbDates::bind(note->date), note->subject, note->text};
    if (note->id == 0) {
        QSqlQuery insert = Db::query(db,
            QStringLiteral(
                "insert into S_NotesDes (NotesTypeId, NotesDate, NotesSubject, NotesDes) values (?, ?, ?, ?)"),
            values, &problem);
        if (!problem.isEmpty())
            return fail(error, problem);
        note->id = insert.lastInsertId().toInt();
        return true;
    }
    QSqlQuery update = Db::query(db,
        QStringLiteral("update S_NotesDes set NotesTypeId = ?, NotesDate = ?, NotesSubject = ?, NotesDes = ? "
                       "where NotesDesId = ?"),
        values + QVariantList {note->id}, &problem);
    if (!problem.isEmpty())
        return fail(error, problem);
    if (update.numRowsAffected() == 0)
        return fail(error, QStringLiteral("这条记事已被删除。"));
    return true;
}

bool deleteNote(const QSqlDatabase& db, int noteId, QString* error)
{
    return Db::exec(db, QStringLiteral("delete from S_NotesDes where NotesDesId = ?"), {noteId}, error);
}

Statement notesOf(int folderId)
{
    if (folderId < 0)
        return {kColumns, {}};
    return {kColumns + QStringLiteral(" where NotesTypeId = ?"), {folderId}};
}

// An invalid date leaves that side of the range open, and a blank text adds no condition.
// Conditions and values grow in step, because the values are bound by position.
Statement search(const QDate& first, const QDate& last, const QString& typed)
{
    QStringList conditions;
    QVariantList values;
    if (first.isValid()) {
        conditions << QStringLiteral("NotesDate >= ?");
        values << DbDates::bind(first);
    }
    if (last.isValid()) {
        conditions << QStringLiteral("NotesDate < ?");
        // The bound is the day after, exclusive, so that notes with a time of day on the last day
        // count: a last day of 10 March gives NotesDate < 11 March.
        values << DbDates::bind(last.addDays(1));
    }
    const QString text = typed.trimmed();
    if (!text.isEmpty()) {
        // The parentheses are needed because "and" binds tighter than "or"; without them a match
        // in the note text would ignore the dates. The two placeholders are why the text is bound
        // twice.
        conditions << QStringLiteral("(NotesSubject like ?") + Db::likeEscape() + QStringLiteral(" or NotesDes like ?")
                + Db::likeEscape() + ')';
        values << Db::likeContains(text) << Db::likeContains(text);
    }
    return {conditions.isEmpty() ? kColumns
                                 : kColumns + QStringLiteral(" where ") + conditions.join(QStringLiteral(" and ")),
        values};
}

// The key settles the order of notes with the same date, the later row first. The words "order by"
// are left to the caller.
QString order()
{
    return QStringLiteral("NotesDate DESC, NotesDesId DESC");
}

} // namespace Notebook
