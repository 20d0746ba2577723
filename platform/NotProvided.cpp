#include "platform/NotProvided.h"

#include <QAction>
#include <QWidget>

namespace {
// The control's own tip, kept while the not-provided tip stands in for it.
constexpr char kOwnTip[] = "notProvidedOwnTip";
} // namespace

namespace NotProvided {

QString tip()
{
    return QStringLiteral("尚未提供");
}

template<class Control> void markControl(Control* control, bool provided)
{
    if (!control)
        return;
    const bool marked = control->property(kOwnTip).isValid();
    if (!provided && !marked) {
        control->setProperty(kOwnTip, control->toolTip());
        control->setToolTip(tip());
    } else if (provided && marked) {
        control->setToolTip(control->property(kOwnTip).toString());
        control->setProperty(kOwnTip, QVariant());
    }
    control->setEnabled(provided);
}

void mark(QWidget* control, bool provided)
{
    markControl(control, provided);
}

void mark(QAction* action, bool provided)
{
    markControl(action, provided);
}

void setOwnTip(QWidget* control, const QString& ownTip)
{
    if (control->property(kOwnTip).isValid())
        control->setProperty(kOwnTip, ownTip);
    else
        control->setToolTip(ownTip);
}

} // namespace NotProvided
