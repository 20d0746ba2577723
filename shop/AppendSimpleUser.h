#pragma once

#include "platform/FormBase.h"

class DbTreeView;
class QComboBox;
class QLineEdit;

/**
 * "录入新客户": a new customer with the few fields a sale needs, in a directory. The customer is stored as the
 * customer card stores one (pinyin initials, carrier, the quick-search change flag), so that every list finds him.
 */
class TFAppendSimpleUser : public FormBase
{
    Q_OBJECT
public:
    explicit TFAppendSimpleUser(QWidget* owner = nullptr);
    ~TFAppendSimpleUser() override;

    /// Starts the new customer, in the default directory of "nodeid.ini" when it names one.
    void AppendUser();
    /// "确定(&S)": stores the customer; true when he was written.
    bool saveClick();
    /// The new customer's id after OK, else -1.
    int customid() const { return m_customId; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    DbTreeView* tvClass = nullptr;
    QLineEdit* edtName = nullptr;
    QComboBox* cbbSex = nullptr;
    QLineEdit* edtCompany = nullptr;
    QLineEdit* edtAddress = nullptr;
    QLineEdit* edtMobile = nullptr;
    QLineEdit* edtTel = nullptr;
    int m_customId = -1;
};
