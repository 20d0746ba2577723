#pragma once

#include "platform/FormBase.h"

class DbTreeView;
class QLineEdit;
class QPushButton;

/** "请选择目标目录": picks the directory the dialled customer moves to. */
class TFDialChangeNode : public FormBase
{
    Q_OBJECT
public:
    explicit TFDialChangeNode(QWidget* owner = nullptr);

    /// The customer's directory now; the tree shows it.
    void setNodeID(const QString& ANodeID);
    /// The directory chosen (the hidden id box), -1 when none.
    int newNodeId() const;
    /// "确定(&M)": checks the choice and asks; true when the move was confirmed.
    bool confirm();

    DbTreeView* tvClass = nullptr;
    QLineEdit* edtNodeName = nullptr;
    QLineEdit* edtNodeId = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Exit = nullptr;

protected:
    int closeResult() const override { return m_returnCode; }

private:
    void nodeChosen();
    void reloadTree();

    QString m_oldNodeId;
    int m_returnCode = mrCancel;
};
