#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class QComboBox;
class QLineEdit;

/**
 * "报表文件样式名称与文件": the names of the eight bill styles and the report templates of the last two, written
 * to "BillStyle.ini". Closes with OK after a save.
 */
class TFBillStyle : public FormBase
{
    Q_OBJECT
public:
    explicit TFBillStyle(QWidget* owner = nullptr);

    /// "确定(&O)": every check, then the file; true when it was written.
    bool saveClick();

private:
    QLineEdit* m_names[8] = {};
    QComboBox* m_files[8] = {};
};

extern QPointer<TFBillStyle> FBillStyle;
