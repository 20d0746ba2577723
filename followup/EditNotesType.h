#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QLineEdit;
class QPushButton;

/** "编辑记事本文件夹": the name of one notebook folder, new or stored. Closes with OK after a save. */
class TFEditNotesType : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditNotesType(QWidget* owner = nullptr);
    ~TFEditNotesType() override;

    /// Opens a stored folder by its key and hides "新增(&A)"; false when there is none.
    bool EditState(const QString& userTableId);
    /// "新增(&A)": a new folder.
    void BB_appendClick();
    /// "保存(&S)"; true when the name was written.
    bool BB_SaveClick();

    int folderId() const { return m_id; }

protected:
    bool canClose() override;
    int closeResult() const override { return m_closeResult; }
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* edtNotesTypeName = nullptr;
    QPushButton* BB_append = nullptr;
    QPushButton* BB_Save = nullptr;
    int m_id = 0;
    bool m_open = false;
    QString m_stored;
    int m_closeResult = mrCancel;
};

extern QPointer<TFEditNotesType> FEditNotesType;
