#pragma once

#include "followup/logic/ContactRecords.h"
#include "followup/logic/NextContact.h"
#include "followup/logic/PhoneLink.h"
#include "platform/FormBase.h"

#include <QPointer>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;

namespace Ui {
class TFEditHis;
}

/**
 * The contact editor "编辑客户交流记录": one contact record of a customer, new or stored, with its next contact,
 * which becomes a reminder in the calendar (and, with a phone online, an entry in the phone's calendar).
 * Closes with OK when a save succeeded during the visit.
 */
class TFEditHis : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditHis(QWidget* owner = nullptr);
    ~TFEditHis() override;

    static inline const QString kDefaultsFile = QStringLiteral("DefaultHisCal.ini");
    static inline const QString kSubjectList = QStringLiteral("HisSubject.ini");
    static inline const QString kHowDoList = QStringLiteral("HisHowDo.ini");
    static inline const QString kNextList = QStringLiteral("HisNext.ini");

    /// Binds the editor to a customer for a new record (the caller then clicks "新增(&A)").
    void setCustomId(int aCustomId);
    /// Opens a stored record; false when there is none.
    bool EditState(int aCHistoryID);
    /// "新增(&A)": begins a new record for the bound customer.
    void BB_appendClick();
    /// "保存(&S)". True once the record is written (with an upload, when the phone has answered).
    bool BB_SaveClick();
    /// Shows the two hint lines about the customer's name.
    void showNameHint(bool show);

    int boundCustomId() const { return m_customId; }
    bool isAppendMode() const { return m_appendMode; }
    bool isNextTimeChanged() const { return m_nextTimeChanged; }
    bool hasUnsavedChanges() const;
    /// The record as the fields hold it.
    ContactRecords::Record recordFromFields() const;
    const NextContact::Settings& settings() const { return m_settings; }

protected:
    bool canClose() override;
    int closeResult() const override { return m_closeResult; }
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showRecord(const ContactRecords::Record& record);
    void showCustomer();
    void prepareUpload();
    void nextTimeEdited();
    void quickChosen(int choice);
    void drawInterval();
    void checkDayLimit(const QDate& day);
    void setPrompt(const QDateTime& nextTime);
    void uploadTicked();
    void editList(QComboBox* combo, const QString& file, const QString& caption);
    void openSettings();
    void openCustomerCard();
    bool writeRecord(bool uploaded);
    QList<QCheckBox*> quickChoices() const;

    std::unique_ptr<Ui::TFEditHis> ui;
    int m_customId = -1;
    ContactRecords::Customer m_customer;
    ContactRecords::Record m_record; // as stored, or as begun by "新增(&A)"
    bool m_recordOpen = false;
    bool m_appendMode = false;
    bool m_nextTimeChanged = false;
    bool m_busy = false;
    bool m_loading = false;
    bool m_uploading = false;
    int m_closeResult = mrCancel;
    NextContact::Settings m_settings;
    bool m_defaultChanged = false;
    std::optional<PhoneLink::CalendarEntry> m_uploaded; // sent in this visit: a retried save does not send it again
};
