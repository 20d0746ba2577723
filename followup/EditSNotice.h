#pragma once

#include "followup/RecordCaptions.h"
#include "followup/logic/LunarCalendar.h"
#include "followup/logic/SpecialReminders.h"
#include "platform/FormBase.h"

#include <QPointer>

class DateTimeBox;
class DropDownList;
class LunarLists;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

/**
 * The special reminder editor "特别提醒": a date of a customer to be reminded of once, or every year by its solar
 * or its lunar date, saved with its calendar event in one go. Closes with OK when a save succeeded.
 */
class TFEditSNotice : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditSNotice(QWidget* owner = nullptr);
    ~TFEditSNotice() override;

    /// The customer of a new reminder (the caller then clicks "新增(&A)").
    void setCustomId(int aCustomId);
    /// The caption while the record is new, and once it is stored (a first save turns the one into the other).
    void setCaptions(const QString& forNew, const QString& forStored);
    /// Opens a stored reminder and takes its customer; false when there is none.
    bool EditState(int aCHistoryID);
    /// "新增(&A)".
    void BB_appendClick();
    /// "保存(&S)"; true when the reminder and its event are written.
    bool BB_saveClick();
    /// The date chosen in the perpetual calendar.
    void setBirthDate(const QDate& birthDate);
    /// "万年历": the perpetual calendar as a date picker.
    void btnCnCalClick();

    /// The reminder as the fields hold it.
    SpecialReminders::Record recordFromFields() const;
    const SpecialReminders::Record& storedRecord() const { return m_record; }
    bool hasUnsavedChanges() const;

protected:
    bool canClose() override;
    int closeResult() const override { return m_closeResult; }
    void showEvent(QShowEvent* event) override;

private:
    void showRecord(const SpecialReminders::Record& record);
    void dateEdited();
    void lunarChosen(const THzDate& date);
    void setDate(const QDate& date);

    QLineEdit* DBCB_customId = nullptr;
    QComboBox* cbbBirhAlarm = nullptr;
    DateTimeBox* cxDBDE_birth = nullptr;
    DropDownList* cbbHzYear = nullptr;
    DropDownList* cbbHzMonth = nullptr;
    DropDownList* cbbHZDay = nullptr;
    LunarLists* m_lunarLists = nullptr;
    QSpinBox* cxDBSE_preDay = nullptr;
    QPushButton* btnCnCal = nullptr;
    QLineEdit* DBE_subject = nullptr;
    QPlainTextEdit* DBMemo1 = nullptr;
    QPushButton* BB_append = nullptr;
    QPushButton* BB_save = nullptr;
    QPushButton* bb_exit = nullptr;

    int m_customId = -1;
    QString m_customName;
    SpecialReminders::Record m_record;
    bool m_recordOpen = false;
    int m_closeResult = mrCancel;
    RecordCaptions m_captions;
    bool m_loading = false;
};

extern QPointer<TFEditSNotice> FEditSNotice;
