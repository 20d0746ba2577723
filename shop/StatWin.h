#pragma once

#include "platform/FormBase.h"

#include <QPointer>

/** "销售统计": the entry to the sales statistics, one large button each. */
class TFStatWin : public FormBase
{
    Q_OBJECT
public:
    explicit TFStatWin(QWidget* owner = nullptr);
    ~TFStatWin() override;

    void goodsClick();
    void customClick();
    void monthClick();
    void areaClick();
    void cardClick();
};

extern QPointer<TFStatWin> FStatWin;
