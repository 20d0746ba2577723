#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QComboBox;
class QPushButton;

/** "请选择手机": picks one online phone by name; the caller reads the choice and frees the window. */
class TFSelectOneMobile : public FormBase
{
    Q_OBJECT
public:
    explicit TFSelectOneMobile(QWidget* owner = nullptr);
    ~TFSelectOneMobile() override;

    /// "确定(&O)": true when a phone is chosen (the window then closes with OK).
    bool confirm();

    QComboBox* cbbWifiList = nullptr;

private:
    QPushButton* btnOK = nullptr;
    QPushButton* btnClose = nullptr;
};

extern QPointer<TFSelectOneMobile> FSelectOneMobile;
