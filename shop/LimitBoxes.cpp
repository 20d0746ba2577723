/*
 * Checks the boxes in the order given and stops at the first refusal, which the second overload
 * shows before selecting the box's text.
 */
#include "shop/LimitBoxes.h"

#include "platform/NumberEdit.h"
#include "platform/logic/MessageService.h"
#include "shop/logic/LedgerLimit.h"

namespace LimitBoxes {

bool refuse(std::initializer_list<Box> boxes)
{
    for (const Box& b : boxes) {
        const QVariant v = b.box->value();
        // A box with a null value is skipped, not taken as 0.
        if (!v.isNull() && refuse(b.box, LedgerLimit::refusal(b.what, v.toDouble())))
            return true;
    }
    return false;
}

bool refuse(QLineEdit* box, const QString& refusal)
{
    if (refusal.isEmpty())
        return false;
    Msg::warning(refusal);
    box->setFocus();
    box->selectAll();
    return true;
}

} // namespace LimitBoxes
