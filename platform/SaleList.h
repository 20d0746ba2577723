#pragma once

#include "platform/PickListEditor.h"

/** The list of salespersons "业务员姓名列表" ("saleName.ini"); names of at most 10 characters. */
class TFSaleList : public PickListEditor
{
    Q_OBJECT
public:
    explicit TFSaleList(QWidget* owner = nullptr);

    static const QString kFileName; // "saleName.ini"

    /// Edits the salespersons and, when the editor returns OK and the file exists, reloads the box's list.
    static int editComboList(QWidget* owner, QComboBox* combo);
};
