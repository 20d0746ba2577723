#pragma once

#include "customers/logic/AreaAids.h"
#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class PagedQueryModel;

/** The duplicate list "重复客户列表": the customers that seem to be the one being typed in. */
class TFRepeatList : public FormBase
{
    Q_OBJECT
public:
    explicit TFRepeatList(QWidget* owner = nullptr);
    ~TFRepeatList() override;

    /// Shows the customers that the statement returns.
    void setSql(const BoundQuery& sSql);
    DataGrid* grid() const { return DBGE_List; }
    /// Opens the customer of a row in a card titled "查看客户资料".
    void openRow(int row);

signals:
    /// A customer opened from the list was saved.
    void customerSaved();

protected:
    void showEvent(QShowEvent* event) override;

private:
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    BoundQuery m_query;
};
