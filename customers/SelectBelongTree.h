#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class DbTreeView;
class QPushButton;
class QTreeWidgetItem;

/**
 * "选择隶属目录": the directories a customer belongs to besides his own, ticked in the directory tree. The text it
 * reads and gives back is the card's other-directory column: each directory id in double quotes and a comma.
 * "确定(&O)" closes with OK once the user changed a tick, by mouse or keyboard.
 */
class TFSelectBelongTree : public FormBase
{
    Q_OBJECT
public:
    explicit TFSelectBelongTree(QWidget* owner = nullptr);

    DbTreeView* TV_Belong = nullptr;
    QPushButton* BB_Ok = nullptr;
    QPushButton* BB_Exit = nullptr;

    /// Ticks the directories the text names; ids of directories that are gone tick nothing.
    void SetBelongStr(const QString& ATotalStr);
    /// The ticked directories in tree order, as "\"3\",\"12\",".
    QString GetBelongStr() const;
    bool isChanged() const { return m_changed; }

private:
    void okClick();

    bool m_changed = false;
    bool m_setting = false;
};

extern QPointer<TFSelectBelongTree> FSelectBelongTree;
