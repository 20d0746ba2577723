#pragma once

class QComboBox;

/** A user's way with a drop-down list: open it, pick an item with the mouse or with the keys and Enter. */
namespace ListPicking {

enum class By { Mouse, Enter };

/// Opens the list's drop-down and picks the item at `index`; false when the drop-down did not open or stayed open.
bool pick(QComboBox* list, int index, By by);

} // namespace ListPicking
