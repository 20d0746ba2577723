#pragma once

#include "bench/BenchSupport.h"
#include "customers/logic/CustomerQueries.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>

struct sqlite3;

/** The statements behind the customer list's first screen, for the references of the benchmarks. */
namespace CustomerListStatements {

/// The count and the first page of a condition, with the values written in.
void countAndFirstPage(Bench::PlainConnection& plain, const SqlCondition& condition);
/// What the list reads when it opens: the directories and their counts, the two label counts (60 days without
/// contact), the whole book's count and its first page.
void opening(Bench::PlainConnection& plain, const QDate& today);

/**
 * The statements that a connection of the program runs while it lives, each with its values written in: what the
 * program itself asked of SQLite, to be replayed on a plain connection as the reference.
 */
class Recorder
{
public:
    explicit Recorder(const QSqlDatabase& db);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    const QStringList& statements() const { return m_statements; }

private:
    static int traced(unsigned, void* context, void* statement, void* text);

    sqlite3* m_db = nullptr;
    QStringList m_statements;
};

/// Runs recorded statements in their order (the connection needs the program's functions).
void replay(Bench::PlainConnection& plain, const QStringList& statements);

} // namespace CustomerListStatements
