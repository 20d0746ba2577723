#pragma once

#include "platform/FormBase.h"

#include <QHash>

#include <functional>

class DbTreeView;
class QLineEdit;

/** "请选择要移入的目录": picks the directory into which its owner moves customers, handed to the owner. */
class TFSaveAsNode : public FormBase
{
    Q_OBJECT
public:
    /// Created with its user as owner.
    explicit TFSaveAsNode(QWidget* owner);
    ~TFSaveAsNode() override;

    /// How the chosen id reaches an owner window class (upper-cased class name, as "TFMANPERSON").
    static void registerOwner(const QString& ownerClass, std::function<void(int)> setGMoveNodeID);

    DbTreeView* tree() const { return m_tree; }

private:
    void showCurrent();
    void moveClick();

    DbTreeView* m_tree = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_id = nullptr;
};
