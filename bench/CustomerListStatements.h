#pragma once

#include "bench/BenchSupport.h"
#include "customers/logic/CustomerQueries.h"

#include <QDate>

/** The statements behind the customer list's first screen, for the references of the benchmarks. */
namespace CustomerListStatements {

/// The count and the first page of a condition, with the values written in.
void countAndFirstPage(Bench::PlainConnection& plain, const SqlCondition& condition);
/// What the list reads when it opens: the directories and their counts, the two label counts (60 days without
/// contact), the whole book's count and its first page.
void opening(Bench::PlainConnection& plain, const QDate& today);

} // namespace CustomerListStatements
