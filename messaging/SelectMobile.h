#pragma once

#include "messaging/logic/OnlinePhones.h"
#include "platform/FormBase.h"

#include <QList>
#include <QPointer>

class QPushButton;
class QTableWidget;

/** "请选择发送短信的手机": ticks the phones that take part in a sending run. */
class TFSelectMobile : public FormBase
{
    Q_OBJECT
public:
    explicit TFSelectMobile(QWidget* owner = nullptr);
    ~TFSelectMobile() override;

    /// The phones offered (KM_MobileSelectTmp), each shown ticked as given.
    void setPhones(const QList<OnlinePhone>& phones);
    /// The phones with the ticks the user left.
    QList<OnlinePhone> phones() const;
    /// "确定(&O)": true when at least one phone is ticked (the window then closes with OK).
    bool confirm();

private:
    QTableWidget* DBGE_Mobile = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QList<OnlinePhone> m_phones;
};

extern QPointer<TFSelectMobile> FSelectMobile;
