#pragma once

#include "platform/FormBase.h"
#include "platform/SheetPreview.h"

#include <QPointer>
#include <QVector>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTableView;

/**
 * "导入供应商资料": providers from a workbook sheet. Sheet titles equal to a provider title or column name are
 * matched to that column; every row is checked (lengths, numbers too long for the workbook to hold) and the providers
 * are appended all or none. Names already on file are asked about. Rows with errors go to "ErrorInfo.txt" under the
 * sheet's own row numbers.
 */
class TFImportProvider : public FormBase
{
    Q_OBJECT
public:
    explicit TFImportProvider(QWidget* owner = nullptr);
    ~TFImportProvider() override;

    /// "请选择要导入的Excel文件": the file dialog, then the workbook.
    void chooseFileClick();
    /// Opens a workbook and its first sheet; false when it cannot be read (the message was shown).
    bool openWorkbook(const QString& path);
    /// Opens a sheet by its position; false when it cannot be read or holds no data (the message was shown).
    bool openSheet(int index);
    /// "开始导入"; true when providers were appended.
    bool importClick();

    /// The sheet title matched to each provider column (empty: not imported), in the columns' order.
    QStringList matchedTitles() const;
    int rowCount() const { return m_source->rows(); }

protected:
    int closeResult() const override { return m_result; }
    bool canClose() override { return !m_source->isReading(); }

private:
    void sheetChanged();

    std::unique_ptr<SheetPreview::SheetSource> m_source;
    QVector<int> m_mapping;
    int m_result = mrCancel;

    QLineEdit* edtFile = nullptr;
    QComboBox* cbbSheet = nullptr;
    QTableView* DBGrid1 = nullptr;
    QStandardItemModel* m_preview = nullptr;
    QTableView* DBGrid2 = nullptr;
    QStandardItemModel* m_map = nullptr;
    QLabel* lblCount = nullptr;
};

extern QPointer<TFImportProvider> FImportProvider;
