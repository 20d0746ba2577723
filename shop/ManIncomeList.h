/*
 * Declares the income list window, whose public handlers serve both its own buttons and menu and
 * outside callers, while the private run does the querying.
 */
#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class CheckedDateEdit;
class DataGrid;
class PagedQueryModel;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

/** "其它收入管理": income other than sales, newest first, under date and item filters. */
class TFManIncomeList : public FormBase
{
    Q_OBJECT
public:
    explicit TFManIncomeList(QWidget* owner = nullptr);
    ~TFManIncomeList() override;

    /// "查询(&F)" (`btnStat`).
    void btnStatClick();
    /// The date buttons "本周", "上周", "本月", "上月".
    void rangeClick(const QString& caption);
    void appendClick();
    void editClick();
    void deleteClick();
    void printClick();
    void exportClick();

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }
    QMenu* menu() const { return m_menu; }
    void updateMenu();

protected:
    // Stays mrCancel until a record is added, changed or deleted, which tells the opener whether
    // anything needs refreshing.
    int closeResult() const override { return m_result; }

private:
    // An id above 0 is made the current row again after the query; 0 means no record is looked
    // for.
    void run(int keepIncomeListId = 0);

    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    QLineEdit* edtIncomeName = nullptr;
    QPushButton* btnStat = nullptr;
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    QMenu* m_menu = nullptr;
    int m_result = mrCancel;
};

extern QPointer<TFManIncomeList> FManIncomeList;
