#pragma once

#include "messaging/DialWindow.h"

#include <QPointer>

#include <functional>

class DataGrid;
class PagedQueryModel;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

/**
 * "自动拨号": dials one customer of the customer book. Lists his numbers, builds their dial strings, dials, keeps a
 * call record of every dial, and shows his contact history and directory with shortcuts to a contact record, a
 * directory move and a text message.
 */
class TFDialUp : public DialWindow
{
    Q_OBJECT
public:
    /** Windows of other subsystems the dialing window opens; until set their commands stay disabled. */
    struct Windows
    {
        /// The contact-record editor for the customer: a new record (history id -1) or that one; true on OK.
        std::function<bool(QWidget* owner, int customId, int historyId)> contactRecord;
        /// The single-message window for a number with a text.
        std::function<void(QWidget* owner, const QString& number, const QString& text)> sendSms;
    };
    static void setContactRecord(decltype(Windows::contactRecord) editor);
    static void setSendSms(decltype(Windows::sendSms) window);

    explicit TFDialUp(QWidget* owner = nullptr);
    ~TFDialUp() override;

    void setTelNo(const QString& scustomName, const QString& sPostion, const QString& sCompany, const QString& sSex,
        const QString& sCustomId, const QString& sTelNo, const QString& sMobileNo, const QString& sTelCode,
        const QString& ANodeID);
    /// The directory button "更改" (the customer list enables it; the card does not).
    void setChangeNodeEnabled(bool enabled);
    int modalCode() const { return m_modalCode; }

    QListWidget* lstTel = nullptr;
    QComboBox* cbbSubject = nullptr;
    QPushButton* btnSubject = nullptr;
    QPushButton* BB_ChangeNode = nullptr;
    QPushButton* BB_Sms = nullptr;
    QPushButton* BB_AddHis = nullptr;
    QLabel* lblNode = nullptr;
    DataGrid* DBGE_His = nullptr;

protected:
    int recordCustomId() const override { return m_customId; }
    void dialSucceeded(const QString& dialString, const QString& callKind) override;
    void callRecordWritten(qint64 telRecordId) override;
    int closeResult() const override { return m_modalCode; }
    bool canClose() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWindow();
    void numberChosen();
    void loadHistory();
    void changeNode();
    void sendSms();
    void addHistory();
    void editHistory();
    /// A summary typed since the last write goes to this call record.
    void writeSummary(qint64 telRecordId);

    int m_customId = -1;
    QString m_customName;
    QString m_mobile;
    QString m_areaCode;
    int m_nodeId = -1;
    int m_modalCode = mrCancel;
    bool m_summaryChanged = false; // typed during the window's life: the pick list may take it at close
    bool m_summaryPending = false; // typed since the call record was last written
    qint64 m_summaryRecord = -1; // the call record that holds the summary in the box
    PagedQueryModel* m_history = nullptr;
    QLabel* m_labels[7] = {};
};

extern QPointer<TFDialUp> FDialUp;
