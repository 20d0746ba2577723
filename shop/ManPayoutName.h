/*
 * Declares the window that maintains the expense items; its public click methods are the ones its
 * buttons are connected to, so code can trigger the same actions.
 */
#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class PagedQueryModel;

/** "支出项目维护": the expense items in item-number order, added, changed and deleted through their editor. */
class TFManPayoutName : public FormBase
{
    Q_OBJECT
public:
    explicit TFManPayoutName(QWidget* owner = nullptr);
    ~TFManPayoutName() override;

    void appendClick();
    void editClick();
    void deleteClick();

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }

protected:
    int closeResult() const override { return m_result; }

private:
    void reload(int payoutTypeId = 0);

    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    /* Stays mrOk once a change was stored, even if a later edit is cancelled. */
    int m_result = mrCancel;
};

extern QPointer<TFManPayoutName> FManPayoutName;
