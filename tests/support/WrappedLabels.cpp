#include "tests/support/WrappedLabels.h"

#include <QLabel>

namespace WrappedLabels {

QStringList squeezed(const QWidget* window)
{
    QStringList cut;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->wordWrap() || !label->isVisible() || label->text().isEmpty())
            continue;
        const int needed = label->heightForWidth(label->width());
        if (label->height() < needed)
            cut << QStringLiteral("%1 (%2 of %3 pixels high)").arg(label->text()).arg(label->height()).arg(needed);
    }
    return cut;
}

} // namespace WrappedLabels
