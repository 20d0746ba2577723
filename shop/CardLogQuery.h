#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class CheckedDateEdit;
class DataGrid;
class PagedQueryModel;
class QCheckBox;
class QLabel;
class QPushButton;

/** "会员日志查询": the member-card log with its customers, newest first, for one member or all, within dates. */
class TFCardLogQuery : public FormBase
{
    Q_OBJECT
public:
    explicit TFCardLogQuery(QWidget* owner = nullptr);
    ~TFCardLogQuery() override;

    /// The member whose log is listed while "所有会员" is not ticked.
    void setCustomId(int iCustomId);
    /// "所有会员" ticked and hidden (the statistics' member-card log).
    void showAllMembers();

    /// "查询(&S)".
    void queryClick();
    void exportClick();

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void list(const QString& select, const QVariantList& values);

    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    QCheckBox* chkAllCard = nullptr;
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblRecrdCount = nullptr;
    int gCustomId = 0;
    bool m_listed = false;
};

extern QPointer<TFCardLogQuery> FCardLogQuery;
