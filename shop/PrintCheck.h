#pragma once

#include "platform/FormBase.h"

#include <QPointer>
#include <QVariantMap>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

/**
 * "打印支票": the amount and the issue date of a cheque in capitals, payee and purpose from pick lists, printed onto
 * the cheque form through the program's own cheque layout ("支票模板.rmf", made from the shipped "primarycheck.rmf").
 */
class TFPrintCheck : public FormBase
{
    Q_OBJECT
public:
    explicit TFPrintCheck(QWidget* owner = nullptr);
    ~TFPrintCheck() override;

    /// The texts each field of the layout receives, as the boxes stand; the figures of the amount written from the
    /// same cents as its capitals ("1000.50" for "1,000.5").
    QVariantMap fieldValues() const;
    /// "准备打印": the cheque in the print preview; false when an amount is refused or the layout is wrong.
    bool printClick();
    /// "修改模板": the layout file opened for editing (made from the shipped one when missing).
    bool modifyClick();
    /// The file of the cheque layout in the application folder, made from the shipped one when missing; empty (after
    /// a message) when neither is there.
    static QString templateFile();

private:
    void amountChanged();
    void dateChanged();

    QLineEdit* edtXX = nullptr; // 金额小写
    QLineEdit* edtDX = nullptr; // 金额大写
    QDateEdit* dtpDate = nullptr;
    QLineEdit* edtDXN = nullptr;
    QLineEdit* edtDXY = nullptr;
    QLineEdit* edtDXR = nullptr;
    QComboBox* cbbSkr = nullptr;
    QComboBox* cbbYt = nullptr;
    QString m_refusal; // why the amount cannot be printed, empty when it can
    QString m_figures; // the amount of the capitals in figures, as printed
};

extern QPointer<TFPrintCheck> FPrintCheck;
