#pragma once

#include "platform/FormBase.h"

class QRadioButton;

/**
 * "收款设置": whether new sales start received or not ("DefaultPay.ini" present: not received), or, set up for
 * purchases, whether new purchases start paid ("DefaultBuy.ini"). Only the file's presence counts.
 */
class TFSaveConfirm : public FormBase
{
    Q_OBJECT
public:
    explicit TFSaveConfirm(QWidget* owner = nullptr);

    /// 0: sales ("DefaultPay.ini"); any other value: purchases ("DefaultBuy.ini"). Call before showing.
    void setBuyOrPay(int AFlag);
    /// "确定(&O)": creates or deletes the file as chosen; true when that worked.
    bool confirmClick();

    /// Whether new sales start unpaid: the file "DefaultPay.ini" is in the application folder.
    static bool salesStartUnpaid(const QString& appPath);
    /// Whether new purchases start unpaid: the file "DefaultBuy.ini" is in the application folder.
    static bool purchasesStartUnpaid(const QString& appPath);

private:
    QString m_file;
    QRadioButton* rbFirst = nullptr;
    QRadioButton* rbSecond = nullptr;
};
