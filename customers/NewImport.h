#pragma once

#include "customers/logic/CustomerImport.h"
#include "platform/FormBase.h"
#include "platform/SheetPreview.h"

#include <QPointer>
#include <QStringList>
#include <QVector>

#include <memory>

class DbTreeView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

/**
 * "导入客户资料": customers from one sheet of a workbook into one directory. The sheet's titles are matched to the 45
 * customer fields (the user changes the match in the map grid), columns can be merged into one, every row is checked
 * ("ErrorInfo.txt" lists the faults by the sheet's row numbers), repeated customers are left out, and the rest are
 * appended all or none.
 */
class TFNewImport : public FormBase
{
    Q_OBJECT
public:
    explicit TFNewImport(QWidget* owner = nullptr);
    ~TFNewImport() override;

    /// Shows the window modally with `classId` chosen as the target directory (-1: none chosen); answers mrOk when
    /// customers were imported. The customer manager's "导入(&I)" opens it this way.
    static int importInto(QWidget* owner, int classId);

    /// Chooses the target directory; false when there is no such directory.
    bool setTargetDirectory(int classId);
    int targetDirectory() const;

    /// "SB_Excel": the file dialog, then the workbook.
    void chooseFileClick();
    /// Opens a workbook and reads its first sheet; false when it cannot be read (the message was shown).
    bool openWorkbook(const QString& path);
    /// Reads a sheet by its position, and matches its titles to the fields again.
    bool openSheet(int index);

    /// "SB_ComCell": the merge dialog, then the merge.
    void comCellClick();
    /// Stores the column the merge dialog merges into.
    void setNewCell(const QString& sNewCell) { m_newCell = sNewCell; }
    /// Merges the listed sheet columns into the column set by setNewCell (after asking), and maps it to "备注".
    bool mergeColumns(const QStringList& titles);

    /// "开始导入"; true when customers were imported.
    bool importClick();

    /// The sheet title matched to a field (by its label), "空" when none.
    QString mappedTitle(const QString& label) const;
    /// Matches a sheet title ("空" for none) to a field given by its label; false when either is unknown.
    bool setMappedTitle(const QString& label, const QString& title);
    const CustomerImport::Outcome& lastOutcome() const { return m_outcome; }
    bool isImporting() const { return m_importing; }

protected:
    int closeResult() const override { return m_result; }
    bool canClose() override { return !m_importing && !m_source->isReading(); }

private:
    void sheetChanged();
    void showMapping(const QVector<int>& mapping);
    QVector<int> mapping() const;
    void markMapped(int row);
    void setCommandsEnabled(bool enabled);

    std::unique_ptr<SheetPreview::SheetSource> m_source;
    QStringList m_titles; // of the sheet read, for the map's drop-down
    QVector<CustomerImport::Field> m_fields;
    QVector<CustomerImport::Merge> m_merges;
    QString m_newCell;
    CustomerImport::Outcome m_outcome;
    bool m_importing = false;
    int m_result = mrCancel;

    QPushButton* SB_Excel = nullptr;
    QLineEdit* edtFile = nullptr;
    QComboBox* cbbSheetName = nullptr;
    QTableView* DBGE_list = nullptr;
    QStandardItemModel* m_preview = nullptr;
    QLabel* lblCount = nullptr;
    QTableView* DBGridEh2 = nullptr;
    QStandardItemModel* m_map = nullptr;
    QPushButton* SB_ComCell = nullptr;
    QCheckBox* chkMobileNo = nullptr;
    QCheckBox* chkNameAndTel = nullptr;
    DbTreeView* DBLTV_cat = nullptr;
    QPushButton* btnBeginImport = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* BitBtn1 = nullptr;
};

extern QPointer<TFNewImport> FNewImport;
