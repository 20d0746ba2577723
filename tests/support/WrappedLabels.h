#pragma once

#include <QStringList>

class QWidget;

/** Word-wrapped labels given less height than their lines take. */
namespace WrappedLabels {

/// The texts of the shown word-wrapped labels of a window whose lines, at the label's width, need more height than
/// it has (so that a line is cut or squeezed away).
QStringList squeezed(const QWidget* window);

} // namespace WrappedLabels
