#pragma once

#include "platform/FormBase.h"
#include "shop/logic/SaleBill.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <optional>

class QComboBox;
class QLineEdit;
class QPrinter;
class QPushButton;

/**
 * "打印快递单": the shop as sender (kept in "Shipper.xml") and a customer as recipient, placed on a courier's
 * waybill by one of the layouts of the folder "快递单", shown in the print preview or saved as a PDF file.
 */
class TFPrintExpress : public FormBase
{
    Q_OBJECT
public:
    explicit TFPrintExpress(QWidget* owner = nullptr);
    ~TFPrintExpress() override;

    /// Fills the recipient: name, destination, province, city, address, company, telephone, mobile.
    void setSjr(const QString& aSjrxm, const QString& aMdd, const QString& aSjsf, const QString& aSjcs,
        const QString& aSjdz, const QString& aSjdwmc, const QString& aSjrdh, const QString& aSjrsj);
    /// Shows "重新选择客户", with which the user picks the recipient from the customer list.
    void setSelectCustom(bool visible);

    /// The sixteen texts in field order (sender, then recipient).
    QStringList texts() const;
    /// "准备打印": the waybill in the print preview; false when a check refused it or nothing was shown.
    bool printClick();
    /// "保存为PDF": the waybill as a PDF file the user names; false when refused or cancelled.
    bool pdfClick();
    /// "修改模板": the chosen layout opened in the text editor.
    bool modifyClick();
    /// "删除(&D)" of the layout list.
    bool deleteClick();
    /// "刷新(&R)": the layouts of the folder listed again, keeping the choice when it is still there.
    void refreshClick();
    /// "重新选择客户": the customer list as the recipient's picker.
    void selectCustomClick();

    /// The folder of the layouts and the file of one of them.
    static QString templateFolder();

private:
    // The checks before printing; the chosen layout's file, or empty (after the message).
    QString readyToPrint();
    // The layout of a file, when it can be read and places at least one of the waybill's fields.
    static std::optional<SaleBill::Layout> printableLayout(const QString& file, QString* error);
    bool render(QPrinter* printer, const SaleBill::Layout& layout, bool preview, QString* error);
    void saveSender();
    void rememberTemplate();

    QHash<QString, QLineEdit*> m_boxes; // by object name
    QComboBox* CB_BillList = nullptr;
    QPushButton* SB_SelectCustom = nullptr;
    bool m_senderChanged = false;
};

extern QPointer<TFPrintExpress> FPrintExpress;
