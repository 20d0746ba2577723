#pragma once

#include <QSqlDatabase>
#include <QString>

/**
 * A small shop's April 2026 for the tests of the line query, the expense and income lists and the profit analysis:
 * sales on the first and last second of the month and just outside it, at 18:00 on its last day, lines without a
 * cost (NULL and 0), a return, a sale without customer, a sale whose customer and a line whose goods item were
 * deleted, a sale paid-date '' as old files hold it, receipts, fees and expenses with every payment mark, income,
 * texts with %, _, \ and quotes, and two directories of one name.
 */
namespace LedgerFixture {

struct Ids
{
    int tea = 0; // 绿茶 T-01, the most sold
    int blackTea = 0; // 红茶_特级 T_02
    int coffee = 0; // 咖啡\豆 C\03
    int zhang = 0; // 张三 of 甲公司, directory 华东/上海/浦东
    int li = 0; // 李四, directory 华北/上海
    int wang = 0; // 王五 of 乙%公司, directory 华北
    QString s1, s2, s3, s4, s5, s6, s7, s8; // numbers of the sales, in the order they are made
};

/// Writes the ledger into the database (totals through the ledger's own recompute) and answers its keys.
Ids build(const QSqlDatabase& db);

/**
 * The independent count: /usr/bin/python3 reads the file with its sqlite3 module and sums in Python, for the days
 * `begin` to `end` ("yyyy-MM-dd", empty: open): received, sales, cost, income, expenses, stock, paid sales, paid
 * cost, line count, line quantity, expense count and unpaid expenses, one "name=value" a line.
 */
QString pythonCount(const QString& file, const QString& begin, const QString& end);

} // namespace LedgerFixture
