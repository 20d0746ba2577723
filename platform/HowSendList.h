#pragma once

#include "platform/PickListEditor.h"

#include <QPointer>

/** The pick-list editor "维护列表" for any list file the caller names; lines of at most 20 characters. */
class TFHowSendList : public PickListEditor
{
    Q_OBJECT
public:
    explicit TFHowSendList(QWidget* owner = nullptr);

    /**
     * What every owner of a pick-list combo box does: edit the file of the application folder under
     * this caption and, when the editor returns OK and the file exists, reload the box's list.
     */
    static int editComboList(QWidget* owner, QComboBox* combo, const QString& fileName, const QString& caption);
};
