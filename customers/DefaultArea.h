#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QLineEdit;
class QPushButton;

/** "默认地区设置": the city, province, area code, post code, address and county that new customers are filled with. */
class TFDefaultArea : public FormBase
{
    Q_OBJECT
public:
    explicit TFDefaultArea(QWidget* owner = nullptr);

    QLineEdit* edtCity = nullptr;
    QLineEdit* edtProvince = nullptr;
    QLineEdit* edtAreaCode = nullptr;
    QLineEdit* edtPostCode = nullptr;
    QLineEdit* edtAddress = nullptr;
    QLineEdit* edtCounty = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_Close = nullptr;

    void saveClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_changed = false;
};

extern QPointer<TFDefaultArea> FDefaultArea;
