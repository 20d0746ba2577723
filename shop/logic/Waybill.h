#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

/**
 * Courier waybills: the sixteen fields a waybill layout places (sender and recipient), the sender block kept in
 * "Shipper.xml", and the layouts listed from the folder "快递单". Drawing is the printer's business.
 */
namespace Waybill {

/** One field of the form: its box in the window, its name in the layouts, its label. */
struct Field
{
    QString box;
    QString name;
    QString label;
};

/// The sixteen fields in the order they are filled: the eight of the sender, then the eight of the recipient.
const QList<Field>& fields();
/// The elements of "Shipper.xml" under its node, in the sender fields' order.
const QStringList& shipperElements();

/// The sender block of the file (eight texts in the sender fields' order); nothing when the file is missing, or, with
/// the reason naming the file, when it is too large, damaged, nested too deep or not a sender block. Reads UTF-8 as
/// well as the GB2312/GBK/GB18030 files of older versions.
std::optional<QStringList> readShipper(const QString& file, QString* error = nullptr);
/// Writes the sender block in UTF-8, replacing the file in one step. False with the reason.
bool writeShipper(const QString& file, const QStringList& sender, QString* error = nullptr);

/// The layout files of a folder ("*.ini"), sorted by name.
QStringList templates(const QString& folder);
/// Whether a name from the list is a plain file name of that folder (no folder part, no "." or "..").
bool isPlainName(const QString& name);

/// A customer as the recipient: name, destination (the city), province, city, address, company, telephone and
/// mobile; all empty when the customer cannot be read.
QStringList recipientOf(const QSqlDatabase& db, int customId);

/// The values the layout's fields receive, by field name, from the sixteen texts in field order.
QVariantMap values(const QStringList& texts);

} // namespace Waybill
