#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

/**
 * "零售和批发默认设置": the defaults of the retail and wholesale price types, the decimals of quantities, the cost
 * warnings, the walk-in customer of the quick sale, the sale message template and the replacement captions;
 * written to "retailconfig.ini" and "smstemplate.txt". Closes with OK after a save.
 */
class TFRetailSetup : public FormBase
{
    Q_OBJECT
public:
    explicit TFRetailSetup(QWidget* owner = nullptr);
    ~TFRetailSetup() override;

    /// The customer picker's result: an empty id clears the name; a customer on file becomes the walk-in customer.
    void SetCustomId(const QString& sId);
    /// "设置": the customer list as picker.
    void setCustomerClick();
    /// "确定(&O)": writes both files; true when they were written.
    bool saveClick();
    /// "恢复原始模板".
    void restoreTemplateClick();

    QString walkInCustomer() const { return m_customId; }

private:
    void buildUi();
    void load();

    QString m_customId;
    QLineEdit* edtRetailSend = nullptr;
    QLineEdit* edtRetailPay = nullptr;
    QComboBox* cbbRetailStyle = nullptr;
    QLineEdit* edtWholeSend = nullptr;
    QLineEdit* edtWholePay = nullptr;
    QComboBox* cbbWholeStyle = nullptr;
    QComboBox* cbbAmountDec = nullptr;
    QCheckBox* chkProfit = nullptr;
    QLineEdit* edtCustomName = nullptr;
    QCheckBox* chkUseSms = nullptr;
    QPlainTextEdit* mmTemplate = nullptr;
    QComboBox* cbbNameType = nullptr;
    QCheckBox* chkUseTitle = nullptr;
    QCheckBox* chkCaption[5] = {};
    QLineEdit* edtCaption[5] = {};
};

extern QPointer<TFRetailSetup> FRetailSetup;
