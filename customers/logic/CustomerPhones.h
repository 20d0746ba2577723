#pragma once

#include "core/logic/PhoneNumbers.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

/**
 * The customers' numbers as an index (S_CustomPhone): every number of a customer's mobile and phone fields,
 * normalised, so that a caller is found by whole numbers through an index and never by "contains". Triggers on
 * S_CustomInfo list the customers whose numbers changed (S_CustomPhoneDirty), whoever wrote them; update() reads
 * those customers again.
 */
namespace CustomerPhones {

/// Creates the triggers when they are missing (a new or upgraded file), and then lists every customer for update().
bool prepare(const QSqlDatabase& db, QString* error = nullptr);
/// Whether the triggers are there: prepare() has nothing to do.
bool isPrepared(const QSqlDatabase& db);
/// How many customers wait for update().
int pending(const QSqlDatabase& db);
/// Reads the numbers of the listed customers again, in one transaction; `updated` gets how many were read. With
/// `most`, only that many (the lowest ids) are read: a whole book read in parts lets other writers in between.
bool update(const QSqlDatabase& db, const PhoneNumbers::AreaCodeSet& areas, QString* error = nullptr,
    int* updated = nullptr, int most = 0);
/// The customers one of whose numbers is this caller, by ascending id (prepare and update first).
QList<int> customersOf(const QSqlDatabase& db, const PhoneNumbers::Number& caller, QString* error = nullptr);

} // namespace CustomerPhones
