#pragma once

#include "customers/logic/ManagerQueries.h"
#include "platform/FormBase.h"

#include <QHash>

class DataGrid;
class PagedQueryModel;
class QAction;
class QLabel;
class QMenu;
class QRadioButton;

/**
 * "重复记录列表": every customer whose mobile number, name with telephone, name, telephone or e-mail address another
 * customer has too, to open and delete the surplus ones. OK once a customer was deleted or edited.
 */
class TFViewRepeat : public FormBase
{
    Q_OBJECT
public:
    explicit TFViewRepeat(QWidget* owner = nullptr);
    ~TFViewRepeat() override;

    PagedQueryModel* model() const { return m_model; }
    DataGrid* grid() const { return m_grid; }
    ManagerQueries::RepeatKind kind() const { return m_kind; }
    /// Lists the customers of a kind (as choosing its radio button does).
    void showKind(ManagerQueries::RepeatKind kind);

    // Commands.
    void deleteClick();
    void viewClick();

protected:
    int closeResult() const override { return m_result; }

private:
    void load();
    void updateMenu();

    DataGrid* m_grid = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* m_count = nullptr;
    QMenu* m_menu = nullptr;
    QHash<QString, QAction*> m_actions;
    QHash<ManagerQueries::RepeatKind, QRadioButton*> m_kinds;
    ManagerQueries::RepeatKind m_kind = ManagerQueries::RepeatKind::Mobile;
    int m_result = mrCancel;
};
