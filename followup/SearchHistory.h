#pragma once

#include "followup/logic/HistoryQueries.h"
#include "platform/FormBase.h"

#include <QHash>
#include <QPointer>

class CheckedDateEdit;
class DataGrid;
class GridReport;
class PagedQueryModel;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

/**
 * "客户交流记录查询": the contact records of every customer with the customer's data, by record date or by
 * reminder date, with text filters and date presets; records are changed, deleted with their reminders, exported,
 * printed, messaged and uploaded to a phone from the list.
 */
class TFSearchHistory : public FormBase
{
    Q_OBJECT
public:
    explicit TFSearchHistory(QWidget* owner = nullptr);
    ~TFSearchHistory() override;

    static inline const QString kRecordLayout = QStringLiteral("GLCustomHis.ini");
    static inline const QString kReminderLayout = QStringLiteral("GLCustomHis1.ini");
    static inline const QString kLayoutSection = QStringLiteral("Sec_his");

    // Controls callers set before they show the window.
    CheckedDateEdit* DTPicker_Begin = nullptr;
    CheckedDateEdit* DTPicker_End = nullptr;
    QPushButton* BB_find = nullptr;

    /// "查询": the list as the boxes ask for it.
    void BB_findClick();
    /// "按记录日期显示" (false) or "按提醒日期显示" (true), then the query again.
    void setReminderView(bool reminderView);
    bool isReminderView() const;
    /// A date button: sets both dates (the second left open for "明天及以后") and runs the query.
    void presetClick(const QString& preset);
    /// "清空": the dates back to today without ticks, the boxes but "提醒内容" emptied; the query is not run.
    void clearClick();
    /// "修改(&E)": the current record in the contact editor; after a save the list shows it again in its place.
    void editClick();
    /// "删除(&D)": the selected records with their reminders, after the question.
    void deleteClick();
    /// "清空(&C)": every record the list shows, after a question that names how many.
    void clearAllClick();
    /// "发短信(&S)": the single-message window for the current customer's mobile.
    void smsClick();
    /// "上传到手机(Wifi)": the current record's next contact into a phone's calendar.
    void uploadClick();
    void exportClick();
    void printClick();
    /// "查询备忘记事".
    void remarkClick();

    /// The list shown, and the other.
    DataGrid* shownGrid() const;
    DataGrid* recordGrid() const { return DBGE_Record; }
    DataGrid* reminderGrid() const { return DBGE_Remind; }
    PagedQueryModel* model() const { return m_model; }
    HistoryQueries::ContactFilter filterFromBoxes() const;
    /// The key of the current record, 0 when none.
    int currentKey() const;

protected:
    bool canClose() override;
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    bool runQuery();
    void prepareColumns();
    void afterQuery();
    void updateCommands();
    /// Runs the query again in the same order and makes this record (or else that row) the current one.
    void reloadAt(int historyId, int row);
    /// Counts the rows of the query on a worker, then lists them; with a record or row, makes it the current one.
    void count(int historyId = 0, int row = -1);
    void fill(int rows, const QString& error, int historyId, int row);
    bool deleteRows(const QList<int>& rows);

    QHash<QString, QLineEdit*> m_boxes;
    QRadioButton* rbRecordDate = nullptr;
    QRadioButton* rbReminderDate = nullptr;
    QLabel* lblDate = nullptr;
    QLabel* lblCount = nullptr;
    QList<QPushButton*> m_reminderPresets;
    DataGrid* DBGE_Record = nullptr;
    DataGrid* DBGE_Remind = nullptr;
    PagedQueryModel* m_model = nullptr;
    GridReport* m_report = nullptr;
    QPushButton* BB_Edit = nullptr;
    QPushButton* BB_Delete = nullptr;
    QPushButton* BB_Sms = nullptr;
    QPushButton* BB_Upload = nullptr;
    QPushButton* BB_Export = nullptr;
    QPushButton* BB_Print = nullptr;
    QMenu* m_menu = nullptr;
    QAction* N_Edit = nullptr;
    QAction* N_Delete = nullptr;
    QAction* N_Clear = nullptr;
    HistoryQueries::ContactFilter m_filter; // of the rows listed
    bool m_columnsReady = false;
    bool m_querying = false;
    bool m_uploading = false;
};

extern QPointer<TFSearchHistory> FSearchHistory;
