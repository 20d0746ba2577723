#pragma once

#include "messaging/logic/SmsQueue.h"
#include "platform/FormBase.h"

#include <QPointer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

/**
 * "单条短信发送": one text to one or more numbers typed or picked, queued for later or queued and sent at once.
 * It is the compose window of many windows: they fill E_num, call dealInput, may fill M_sms, then show it.
 */
class TFSendOneSms : public FormBase
{
    Q_OBJECT
public:
    explicit TFSendOneSms(QWidget* owner = nullptr);
    ~TFSendOneSms() override;

    // Controls callers set directly.
    QLineEdit* E_num = nullptr;
    QPlainTextEdit* M_sms = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* btnNow = nullptr;

    /// Opens a window for one compose: the caption (empty keeps "单条短信发送"), numbers joined by ";" (empty: none),
    /// a text; `viewOnly` disables both send buttons. Answers the modal result.
    static int compose(QWidget* owner, const QString& caption, const QString& numbers, const QString& text,
        bool viewOnly = false);

    /// Rebuilds directories, names and carriers from the number box.
    void dealInput();
    /// Appends directory, name and carrier of one number to their boxes; false for an empty number.
    bool dealNum(const QString& smobileNo);
    /// The number the customer list hands over when it is this window's picker.
    void dealBook(const QString& sMobileNo);

    // Commands.
    /// "稍后发送(&S)"; true when the messages were queued.
    bool saveClick();
    /// "立即发送"; true when the messages were queued.
    bool nowClick();
    /// The number picker "手机号码".
    void bookClick();
    /// "短信库...".
    void smsLibraryClick();

    QString directories() const;
    QString names() const;
    QString carriers() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool queueMessages(bool sendNow);
    SmsQueue::Recipient addRecipient(const QString& number);
    void updateCounter();
    void focusNumbers();

    QLineEdit* E_cat = nullptr;
    QLineEdit* E_name = nullptr;
    QLineEdit* E_numType = nullptr;
    QLabel* ST_showNum = nullptr;
    QToolButton* SB_Book = nullptr;
    QString m_picked;
};

/// The single-send window that opened last (the customer list hands picked numbers to it).
extern QPointer<TFSendOneSms> FSendOneSms;
