#pragma once

#include "platform/FormBase.h"
#include "platform/logic/ReportRunner.h"
#include "shop/logic/MemberCard.h"

#include <QPointer>

class CheckedDateEdit;
class DataGrid;
class GridReport;
class PagedQueryModel;
class QCheckBox;
class QLabel;
class QPushButton;

/**
 * "会员日志查询": the member-card log with its customers, newest first, for one member or all, within dates. The log
 * is counted and summed on a worker while the grid says so; the grid then reads only the rows it shows.
 */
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
    void list(const MemberCard::Statement& select);
    void fill(const MemberCard::Statement& select, const ReportResult::Counted& counted);

    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    QCheckBox* chkAllCard = nullptr;
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    GridReport* m_report = nullptr;
    QLabel* lblRecrdCount = nullptr;
    int gCustomId = 0;
    bool m_listed = false;
};

extern QPointer<TFCardLogQuery> FCardLogQuery;
