#pragma once

#include "platform/FormBase.h"
#include "platform/SheetPreview.h"

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTableView;

/**
 * "导入短信库": message templates from a workbook sheet into one category. The user chooses the workbook and
 * sheet, the column of the texts and the category; rows with errors go to "ErrorInfo.txt" and nothing is added.
 */
class TFSmsImport : public FormBase
{
    Q_OBJECT
public:
    explicit TFSmsImport(QWidget* owner = nullptr);
    ~TFSmsImport() override;

    /// "请选择要导入的Excel文件": the file dialog, then the workbook.
    void chooseFileClick();
    /// Opens a workbook and its first sheet; false when it cannot be read (the message was shown).
    bool openWorkbook(const QString& path);
    /// Opens a sheet by its position; false when it cannot be read or holds no data (the message was shown).
    bool openSheet(int index);
    /// "开始导入"; true when templates were added.
    bool importClick();

    QComboBox* columnBox() const { return cbbContent; }
    QComboBox* categoryBox() const { return cbbClass; }
    int rowCount() const { return m_source->rows(); }

protected:
    int closeResult() const override { return m_result; }
    bool canClose() override { return !m_source->isReading(); }

private:
    void sheetChanged();

    std::unique_ptr<SheetPreview::SheetSource> m_source;
    int m_result = mrCancel;

    QLineEdit* edtFile = nullptr;
    QComboBox* cbbSheetName = nullptr;
    QTableView* DBGE_list = nullptr;
    QStandardItemModel* m_preview = nullptr;
    QLabel* lblCount = nullptr;
    QComboBox* cbbContent = nullptr;
    QComboBox* cbbClass = nullptr;
};
