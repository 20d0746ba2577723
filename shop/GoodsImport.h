#pragma once

#include "platform/FormBase.h"
#include "platform/SheetPreview.h"

#include <QPointer>
#include <QVector>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

/**
 * "导入商品资料": goods from a workbook sheet under one goods type. The user chooses the workbook and sheet, the
 * sheet column of each goods field and the type; every row is checked and the goods are appended all or none.
 * Rows with errors go to "ErrorInfo.txt" under the sheet's own row numbers.
 */
class TFGoodsImport : public FormBase
{
    Q_OBJECT
public:
    explicit TFGoodsImport(QWidget* owner = nullptr);
    ~TFGoodsImport() override;

    /// "请选择要导入的Excel文件": the file dialog, then the workbook.
    void chooseFileClick();
    /// Opens a workbook and its first sheet; false when it cannot be read (the message was shown).
    bool openWorkbook(const QString& path);
    /// Opens a sheet by its position; false when it cannot be read or holds no data (the message was shown).
    bool openSheet(int index);
    /// Chooses the goods type the goods go to.
    void setTypeId(int typeId);
    /// "开始导入"; true when goods were appended.
    bool importClick();

    /// The sheet column chosen for each goods field (-1: "空" or none).
    QVector<int> mapping() const;
    /// The drop-down of one field, by its label ("产品名称").
    QComboBox* fieldBox(const QString& label) const;
    int rowCount() const { return m_source->rows(); }

protected:
    int closeResult() const override { return m_result; }
    bool canClose() override { return !m_source->isReading(); }

private:
    void chooseType();
    void sheetChanged();

    std::unique_ptr<SheetPreview::SheetSource> m_source;
    int m_typeId = -1;
    int m_result = mrCancel;

    QLineEdit* edtFile = nullptr;
    QComboBox* cbbSheet = nullptr;
    QTableView* DBGrid1 = nullptr;
    QStandardItemModel* m_preview = nullptr;
    QLabel* lblCount = nullptr;
    QVector<QComboBox*> m_fieldBoxes;
    QPushButton* cbbType = nullptr;
};

extern QPointer<TFGoodsImport> FGoodsImport;
