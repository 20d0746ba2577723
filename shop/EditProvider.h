#pragma once

#include "platform/FormBase.h"

#include <QHash>
#include <QPointer>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/**
 * "编辑供应商信息": one provider, new or on file. Every save writes the record and keeps the window in edit mode, so
 * that the user can go on and save again; a failed save keeps what was typed and says why.
 */
class TFEditProvider : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditProvider(QWidget* owner = nullptr);
    ~TFEditProvider() override;

    /// Loads the provider with this GProviderID for editing; false when it is gone.
    bool EditState(const QString& sKeyId);
    /// "新增(&A)": an empty new provider.
    void appendClick();
    /// "保存(&S)"; true when the provider was written.
    bool saveClick();
    /// "该供应商的供应记录": the purchases of this provider.
    void purchasesClick();

    int providerId() const { return m_id; }
    /// The box of a provider column ("GProviderName").
    QLineEdit* field(const QString& column) const { return m_fields.value(column); }

protected:
    int closeResult() const override { return m_result; }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<QString, QLineEdit*> m_fields;
    QPlainTextEdit* memRemark = nullptr;
    QPushButton* BB_Append = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_Purchases = nullptr;
    int m_id = 0;
    int m_result = mrCancel;
};

extern QPointer<TFEditProvider> FEditProvider;
