#pragma once

#include "platform/FormBase.h"
#include "shop/logic/Providers.h"

#include <QPointer>

class DataGrid;
class PagedQueryModel;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * "供应商信息维护": the provider book with its six search boxes; adds, edits, deletes (never a provider with
 * purchases), exports and imports providers. Opened by the purchase entry it is also that window's provider picker
 * (see ProviderPickTarget).
 */
class TFManProvider : public FormBase
{
    Q_OBJECT
public:
    explicit TFManProvider(QWidget* owner = nullptr);
    ~TFManProvider() override;

    /// Moves the list to the provider with this GProviderID; stays where it is when it is not listed.
    void MyLocateRec(const QString& sKeyID);

    /// "查询".
    void queryClick();
    void appendClick();
    void editClick();
    void deleteClick();
    void exportClick();
    void importClick();
    /// A double click: the pick in picker mode, else the editor.
    void rowChosen();

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }
    /// The GProviderID of a listed row.
    int providerIdAt(int row) const;

protected:
    int closeResult() const override { return m_result; }

private:
    void run(int keepId = 0);

    QLineEdit* edtName = nullptr;
    QLineEdit* edtLink = nullptr;
    QLineEdit* edtPhone = nullptr;
    QLineEdit* edtWhatSale = nullptr;
    QLineEdit* edtAddress = nullptr;
    QLineEdit* edtRemark = nullptr;
    QPushButton* BB_Query = nullptr;
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    Providers::Search m_search;
    int m_result = mrCancel;
    bool m_widthsSet = false;
};

extern QPointer<TFManProvider> FManProvider;
