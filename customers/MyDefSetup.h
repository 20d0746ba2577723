#pragma once

#include "customers/logic/CardQueries.h"
#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class QPushButton;
class QStandardItemModel;

/**
 * "自定义字段设置": the captions the user gives the nine user-named fields and which of them are shown. Only the
 * first fields can be shown, so the shown ones are always fields 1 to k. A save closes the window with OK.
 */
class TFMyDefSetup : public FormBase
{
    Q_OBJECT
public:
    enum Column { DefaultCaption, Caption, Shown };

    explicit TFMyDefSetup(QWidget* owner = nullptr);

    DataGrid* DBGE_MyField = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_Close = nullptr;
    QStandardItemModel* model() const { return m_model; }

    /// "保存(&S)": checks that the shown fields come first, writes every row and closes with OK.
    void saveClick();
    /// The fields as the grid holds them now.
    QList<FieldCaption> fields() const;

private:
    void loadFields();

    QStandardItemModel* m_model = nullptr;
    QList<FieldCaption> m_loaded;
};

extern QPointer<TFMyDefSetup> FMyDefSetup;
