#pragma once

#include "messaging/logic/SmsSql.h"
#include "platform/FormBase.h"

#include <functional>

class CheckedDateEdit;
class DataGrid;
class PagedQueryModel;
class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

/**
 * What the received and the sent message log share: the date and number filters that openers set, the paged
 * list with its count, the command buttons and menu, replies, forwards and views through the single-send window,
 * and exports and printing, which the deny flag L5 takes away.
 */
class SmsLogWindow : public FormBase
{
    Q_OBJECT
public:
    ~SmsLogWindow() override;

    // Filter controls openers set.
    CheckedDateEdit* DTPicker_Begin = nullptr;
    CheckedDateEdit* DTPicker_end = nullptr;
    QLineEdit* E_num = nullptr;
    QPushButton* BB_query = nullptr;

    DataGrid* grid() const { return DBGE_List; }

    /// The numbers of the selected rows (the current one when none is selected) in a new compose window.
    void replyClick();
    /// The current message's text in a compose window captioned "转发短信", without numbers.
    void forwardClick();
    /// The current message in a compose window captioned "查看短信" that cannot send.
    void viewClick();
    void exportClick();
    void printClick();

protected:
    /// `textField` is the column of the message text.
    SmsLogWindow(QWidget* owner, const QString& caption, PagedQueryModel* model, const QString& textField);

    QLineEdit* addFilterEdit(const char* name);
    QAction* addMenuItem(const char* name, const QString& text, std::function<void()> run);
    QPushButton* addButton(const char* name, const QString& text, std::function<void()> run);
    /// Export and print buttons, the close button and the menu's export item, then the deny flag L5.
    void finishCommands(QAction* exportItem);
    /// Lists the rows of a query and shows their count.
    void listRows(const SmsSql& query, const QString& keyColumn);
    QString currentValue(const QString& field) const;

    int closeResult() const override { return m_result; }

    QGridLayout* m_filters = nullptr;
    DataGrid* DBGE_List = nullptr;
    QMenu* m_menu = nullptr;
    int m_result = mrCancel;

private:
    PagedQueryModel* m_pagedModel;
    QString m_textField;
    QLabel* lblCount = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};
