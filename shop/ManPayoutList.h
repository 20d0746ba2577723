#pragma once

#include "platform/FormBase.h"
#include "shop/logic/Expenses.h"

#include <QPointer>

#include <optional>

class CheckedDateEdit;
class DataGrid;
class PagedQueryModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

/**
 * "支出管理": every expense, newest first, under date, item, remark and unpaid filters, with the customer of the
 * sale a fee belongs to; a fee edited or deleted here moves its sale's fee total in the same write.
 */
class TFManPayoutList : public FormBase
{
    Q_OBJECT
public:
    explicit TFManPayoutList(QWidget* owner = nullptr);
    ~TFManPayoutList() override;

    /// "查询(&F)" (`btnStat`).
    void btnStatClick();
    /// The expenses of one item, by its whole name, in a range (invalid dates: open), as the statistics show it.
    void showItem(const QDate& begin, const QDate& end, const QString& item);
    /// The expenses whose item contains `item` in a range (invalid dates: open).
    void showRange(const QDate& begin, const QDate& end, const QString& item);
    /// The date buttons "本周", "上周", "本月", "上月".
    void rangeClick(const QString& caption);
    void appendClick();
    void editClick();
    void deleteClick();
    void customerClick();
    void saleClick();
    void printClick();
    void exportClick();

    DataGrid* grid() const { return DBGE_List; }
    PagedQueryModel* model() const { return m_model; }
    QMenu* menu() const { return m_menu; }
    /// Enables the menu's items for the current row, as when it opens.
    void updateMenu();

protected:
    int closeResult() const override { return m_result; }

private:
    void run(int keepPayoutListId = 0);
    void setBoxes(const QDate& begin, const QDate& end, const QString& item);

    CheckedDateEdit* DE_Begin = nullptr;
    CheckedDateEdit* DE_End = nullptr;
    QLineEdit* edtPayoutName = nullptr;
    QLineEdit* edtMemo = nullptr;
    QCheckBox* chkNotPay = nullptr;
    QPushButton* btnStat = nullptr;
    DataGrid* DBGE_List = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    QMenu* m_menu = nullptr;
    int m_result = mrCancel;
    std::optional<QString> m_exactItem;
};

extern QPointer<TFManPayoutList> FManPayoutList;
