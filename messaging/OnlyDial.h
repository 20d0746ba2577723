#pragma once

#include "messaging/DialWindow.h"
#include "messaging/logic/ScreenNumbers.h"

#include <QPointer>

class QLabel;
class QPushButton;

/**
 * "单独拨号": dials a number of nobody (taken from another program with Ctrl+F1) as the dialing window does,
 * writes a call record for each dial, keeps the numbers it dialled and makes a new customer of the last one.
 */
class TFOnlyDial : public DialWindow
{
    Q_OBJECT
public:
    explicit TFOnlyDial(QWidget* owner = nullptr);
    ~TFOnlyDial() override;

    /// The number to dial: its kind ("手机" or "座机"), area code (may be empty) and number.
    void setNoInfo(const QString& AType, const QString& ATelCode, const QString& ANo);
    /// The numbers dialled so far (the first as it was given, the later ones as dial strings).
    QList<CapturedNumber> dialled() const { return m_dialled; }
    /// "新增客户(&S)".
    void addCustomer();

    QLabel* lblType = nullptr;
    QLabel* lblNum = nullptr;
    QLabel* lblTelCode = nullptr;
    QLabel* lblCity = nullptr;
    QLabel* lblProvince = nullptr;
    QLabel* lblLastCall = nullptr;
    QPushButton* BB_AddCustom = nullptr;

protected:
    int recordCustomId() const override { return -1; }
    void dialSucceeded(const QString& dialString, const QString& callKind) override;
    bool canClose() override;

private:
    QList<CapturedNumber> m_dialled;
};

extern QPointer<TFOnlyDial> FOnlyDial;
