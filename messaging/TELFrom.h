#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QLineEdit;
class QPushButton;
class QRadioButton;

/** "电话手机来路查询": looks a number up with a web search engine in the user's browser. */
class TFTELFrom : public FormBase
{
    Q_OBJECT
public:
    explicit TFTELFrom(QWidget* owner = nullptr);

    /// "查询": false (and a warning) without a number.
    bool query();

    QLineEdit* edtTel = nullptr;
    QRadioButton* rbFirst = nullptr;
    QRadioButton* rbSecond = nullptr;
    QPushButton* BB_Query = nullptr;
};

extern QPointer<TFTELFrom> FTELFrom;
