#pragma once

#include "followup/RecordCaptions.h"
#include "followup/logic/SpecialReminders.h"
#include "platform/FormBase.h"

#include <QPointer>

class DateTimeBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/**
 * The memo note editor "备忘记事": a dated note about a customer with an attached file. Closes with OK when a save
 * succeeded.
 */
class TFEditSRemark : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditSRemark(QWidget* owner = nullptr);
    ~TFEditSRemark() override;

    /// The customer of a new note (the caller then clicks "新增(&A)").
    void setCustomId(int aCustomId);
    /// The caption while the record is new, and once it is stored (a first save turns the one into the other).
    void setCaptions(const QString& forNew, const QString& forStored);
    /// Opens a stored note and takes its customer; false when there is none.
    bool EditState(int aCHistoryID);
    void BB_appendClick();
    bool BB_saveClick();
    /// "浏览...": a file chosen becomes the attachment.
    void btnBrowseClick();
    /// "文件": opens the attached file with the program the desktop has for it.
    void btnFileClick();

    SpecialReminders::Record recordFromFields() const;
    const SpecialReminders::Record& storedRecord() const { return m_record; }
    bool hasUnsavedChanges() const;

protected:
    bool canClose() override;
    int closeResult() const override { return m_closeResult; }

private:
    void showRecord(const SpecialReminders::Record& record);

    QLineEdit* DBCB_customId = nullptr;
    DateTimeBox* DBE_recTime = nullptr;
    QLineEdit* DBE_subject = nullptr;
    QPlainTextEdit* DBMemo1 = nullptr;
    QPushButton* btnFile = nullptr;
    QLineEdit* DBE_nextContent = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* BB_append = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* bb_exit = nullptr;

    int m_customId = -1;
    SpecialReminders::Record m_record;
    bool m_recordOpen = false;
    int m_closeResult = mrCancel;
    RecordCaptions m_captions;
};

extern QPointer<TFEditSRemark> FEditSRemark;
