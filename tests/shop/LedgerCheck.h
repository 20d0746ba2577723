#pragma once

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QStringList>

/**
 * The ledger's invariants, checked with SQL over the database as it stands. Each function answers the
 * violations found (empty when all hold), each naming the row and the rule, at most `limit` of them.
 */
namespace LedgerCheck {

/// Every sale: its totals against its lines, receipts, fees and card deductions; its number; no row of a sale
/// without its master; every line's goods item on file.
QStringList sales(const QSqlDatabase& db, int limit = 10);

/// Every purchase: its totals against its lines and payments, its paid date, its number; payments above 0; no row
/// of a purchase without its master; every line's goods item on file.
QStringList purchases(const QSqlDatabase& db, int limit = 10);

/// Goods items with their stock before the first sale or purchase: sold quantity = Σ sold, stock = start + Σ bought
/// − Σ sold, no NULL.
QStringList goods(const QSqlDatabase& db, const QMap<int, double>& startStock, int limit = 10);

/// Customers that had no points, balance or sales at the start: points = Σ line points of their sales, accumulated
/// points = Σ what their sales put there, balance = Σ card-log amounts, last sale date = their latest sale's date.
QStringList customers(const QSqlDatabase& db, const QList<int>& customIds, int limit = 10);

/// Accumulated points (`TotalPoint`) against what a caller expects of each customer, worked out from the doors it
/// went through.
QStringList totalPoints(const QSqlDatabase& db, const QMap<int, double>& expected, int limit = 10);

/// "ok" when PRAGMA integrity_check finds nothing.
QString integrity(const QSqlDatabase& db);

} // namespace LedgerCheck
