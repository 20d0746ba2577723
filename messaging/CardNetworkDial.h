#pragma once

#include "customers/BangShow.h"

#include <QObject>
#include <QPointer>

class QLabel;
class TFEditPerson;

/**
 * The customer card's dial through a phone on the network: a click on "联系电话" or "手机" picks the number,
 * asks a phone to dial it and, once the phone confirmed, shows a toast and records the call.
 */
class CardNetworkDial : public QObject
{
    Q_OBJECT
public:
    CardNetworkDial(TFEditPerson* card, QLabel* telLabel, QLabel* mobileLabel);

    /// The clicks on the two labels.
    void dialTelephone();
    void dialMobile();

    /// The toast of the last dial, while it shows.
    TFBangShow* toast() const { return m_toast; }

signals:
    /// A phone confirmed the dial (after the call record was written or refused).
    void dialled(const QString& phone, const QString& number);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dial(QLabel* label, const QString& text, bool telephone);
    void dialThroughPhone(QLabel* label, const QString& number);

    TFEditPerson* m_card;
    QLabel* m_telLabel;
    QLabel* m_mobileLabel;
    QPointer<TFBangShow> m_toast;
    bool m_waiting = false;
};
