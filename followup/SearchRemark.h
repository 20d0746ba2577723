#pragma once

#include "followup/logic/HistoryQueries.h"
#include "platform/FormBase.h"

#include <QHash>
#include <QPointer>

class CheckedDateEdit;
class DataGrid;
class PagedQueryModel;
class QLabel;
class QLineEdit;
class QPushButton;

/**
 * "备忘记事查询": the memo notes of every customer with the customer's data, filtered by texts and note dates,
 * each opened in the memo editor; exported but not printed.
 */
class TFSearchRemark : public FormBase
{
    Q_OBJECT
public:
    explicit TFSearchRemark(QWidget* owner = nullptr);
    ~TFSearchRemark() override;

    static inline const QString kLayoutFile = QStringLiteral("GLREMARK.ini");
    static inline const QString kLayoutSection = QStringLiteral("SEC_REMARK");

    CheckedDateEdit* DTPicker_Begin = nullptr;
    CheckedDateEdit* DTPicker_End = nullptr;
    QPushButton* BB_find = nullptr;

    void BB_findClick();
    void presetClick(const QString& preset);
    /// "清空": the dates back to today without ticks, the boxes but "备注" emptied; the query is not run.
    void clearClick();
    /// A double click: the current note in the memo editor; after a save the list shows it again in its place.
    void openClick();
    void exportClick();

    DataGrid* grid() const { return DBGE_Remark; }
    PagedQueryModel* model() const { return m_model; }
    HistoryQueries::MemoFilter filterFromBoxes() const;

protected:
    bool canClose() override;
    void showEvent(QShowEvent* event) override;

private:
    bool runQuery(int historyId = 0, int row = 0);

    QHash<QString, QLineEdit*> m_boxes;
    DataGrid* DBGE_Remark = nullptr;
    PagedQueryModel* m_model = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* BB_Export = nullptr;
    HistoryQueries::MemoFilter m_filter;
    bool m_columnsReady = false;
};

extern QPointer<TFSearchRemark> FSearchRemark;
