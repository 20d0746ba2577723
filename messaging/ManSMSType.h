#pragma once

#include "platform/FormBase.h"

class DataGrid;
class PagedQueryModel;

/** "短信类别管理": the categories of the message library in a list. Answers OK when one was changed. */
class TFManSMSType : public FormBase
{
    Q_OBJECT
public:
    explicit TFManSMSType(QWidget* owner = nullptr);
    ~TFManSMSType() override;

    void appendClick();
    void editClick();
    void deleteClick();

    DataGrid* grid() const { return DBGE_List; }

protected:
    int closeResult() const override { return m_result; }

private:
    void listCategories();

    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    int m_result = mrCancel;
};
