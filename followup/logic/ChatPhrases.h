#pragma once

#include "platform/logic/TreeTable.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

/**
 * The quick-chat phrases: a tree of folders (S_ChatType), one text per folder (S_ChatInfo) and the window's one
 * row of settings (S_ChatSetup). Folders are kept by their keys; names are unique among siblings.
 */
namespace ChatPhrases {

TreeTable::Layout folderLayout();

/// The text of a folder; empty when it has none.
QString text(const QSqlDatabase& db, int folderId, QString* error = nullptr);
/// Stores the text of a folder: its one row is written, or made when it has none.
bool storeText(const QSqlDatabase& db, int folderId, const QString& text, QString* error = nullptr);

/// The refusal of a folder name among its siblings (under `parent`, -1 for the top), empty when it is free.
QString nameRefusal(const QSqlDatabase& db, int parent, int folderId, const QString& name);
/// `wanted`, or `wanted` followed by the first number that makes it free among the siblings.
QString freeName(const QSqlDatabase& db, int parent, const QString& wanted);

enum class FolderDelete { Deleted, HasChildren, Failed };
/// Deletes a folder without sub-folders together with its text, in one transaction.
FolderDelete deleteFolder(const QSqlDatabase& db, int folderId, QString* error = nullptr);

/** The row of S_ChatSetup. */
struct Setup
{
    int top = -1;
    int left = -1;
    int height = 0;
    int width = 0;
    QString fontName;
    int fontSize = 0;
    QString fontColor;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
/// Reads the settings row; makes it ("宋体") when there is none, and answers false then in `existed`.
bool readSetup(const QSqlDatabase& db, Setup* setup, bool* existed, QString* error = nullptr);
/// Writes one column of the settings row: posTop, posLeft, posHeight, posWidth, cFontName, cFontSize, cFontColor,
/// isBold, isIta or isUnder.
bool writeSetup(const QSqlDatabase& db, const QString& column, const QVariant& value, QString* error = nullptr);

/// The sixteen colours of the colour menu, in its order, by their stored identifiers ("clBlack" … "clWhite").
QStringList colorIdentifiers();
/// The colour (0xRRGGBB) of an identifier; none for an unknown one.
std::optional<quint32> colorOf(const QString& identifier);
/// The identifier of a colour (0xRRGGBB) of the sixteen; empty for any other.
QString identifierOf(quint32 rgb);

} // namespace ChatPhrases
