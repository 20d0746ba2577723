#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QLineEdit;
class QPushButton;

/** "输入会员卡号": a member's card number typed or swiped into a box; OK hands it to the main window. */
class TFInputCardSN : public FormBase
{
    Q_OBJECT
public:
    explicit TFInputCardSN(QWidget* owner = nullptr);

    QLineEdit* edtCardSN = nullptr;
    QPushButton* BB_OK = nullptr;
    QPushButton* BB_Cancel = nullptr;

    void okClick();
};

extern QPointer<TFInputCardSN> FInputCardSN;
