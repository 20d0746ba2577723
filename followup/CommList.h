#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class PagedQueryModel;
class QLabel;

/** The contact list "联系记录": one customer's contact records, newest number first, each opened in the editor. */
class TFCommList : public FormBase
{
    Q_OBJECT
public:
    explicit TFCommList(QWidget* owner = nullptr);
    ~TFCommList() override;

    /// Remembers the customer, lists his contact records and heads the list with his name.
    void setCusomInf(int iCustomId, const QString& sCustomName);
    /// "查看联系记录": opens the current record in the editor; after a save the list shows it again.
    void BB_viewClick();

    DataGrid* grid() const { return DBGE_Comm; }
    int customId() const { return m_customId; }

protected:
    int closeResult() const override { return mrCancel; }

private:
    bool openList();

    DataGrid* DBGE_Comm = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblHeading = nullptr;
    int m_customId = -1;
    QString m_customName;
};
