#pragma once

#include <QString>

#include <initializer_list>

class NumberEdit;
class QLineEdit;

/** The ledger's limit (LedgerLimit) on the number boxes of the shop's editors. */
namespace LimitBoxes {

/** A number box and what it holds, as the warning names it ("收款金额"). */
struct Box
{
    NumberEdit* box;
    QString what;
};

/// The first box whose number the ledger cannot hold is refused: the warning naming the largest value, then the
/// focus in that box with what was typed kept and selected. True when one was refused.
bool refuse(std::initializer_list<Box> boxes);
/// The same with a refusal found otherwise (a total) for `box`; false when `refusal` is empty.
bool refuse(QLineEdit* box, const QString& refusal);

} // namespace LimitBoxes
