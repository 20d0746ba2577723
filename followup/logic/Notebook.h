#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

/**
 * The user's notebook: folders (S_NotesType, one level, kept by their keys, names unique) and dated notes
 * (S_NotesDes). Every value is bound; typed search texts match literally.
 */
namespace Notebook {

inline const QString kSettingsFile = QStringLiteral("NotesLog.ini");

struct Folder
{
    int id = 0;
    QString name;
};
/// Every folder in table order; empty with the error on a failed read.
QList<Folder> folders(const QSqlDatabase& db, QString* error = nullptr);
/// The name of a folder; empty when there is none.
QString folderName(const QSqlDatabase& db, int folderId);

enum class FolderSave { Saved, Refused, Failed };
/**
 * Adds a folder (`folderId` 0) or renames one. The name is trimmed; an empty name or one another folder has
 * (case aside) is refused, with a message that says why. On success `folderId` holds the folder's key.
 */
FolderSave saveFolder(const QSqlDatabase& db, int* folderId, const QString& name, QString* error = nullptr);

enum class FolderDelete { Deleted, HasNotes, Failed };
/// Deletes an empty folder; a folder that holds notes stays.
FolderDelete deleteFolder(const QSqlDatabase& db, int folderId, QString* error = nullptr);
/// The number of notes of a folder; -1 on a failed read.
int noteCount(const QSqlDatabase& db, int folderId);

struct Note
{
    int id = 0; // 0 for a note not stored yet
    int folderId = -1;
    QDateTime date;
    QString subject;
    QString text;

    friend bool operator==(const Note&, const Note&) = default;
};
bool loadNote(const QSqlDatabase& db, int noteId, Note* note, QString* error = nullptr);
/// Inserts a new note (its id is set) or writes a stored one back; a note must belong to an existing folder.
bool saveNote(const QSqlDatabase& db, Note* note, QString* error = nullptr);
bool deleteNote(const QSqlDatabase& db, int noteId, QString* error = nullptr);

/** A select and its bound values, without order. */
struct Statement
{
    QString sql;
    QVariantList values;
};
/// The notes of a folder, or of every folder for -1.
Statement notesOf(int folderId);
/// "查询": whole days of the note date and a text in the summary or the note, over every folder.
Statement search(const QDate& first, const QDate& last, const QString& typed);
/// The list's order: newest note date first.
QString order();

} // namespace Notebook
