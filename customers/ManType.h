#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class DataGrid;
class PagedQueryModel;
class QLineEdit;
class QPushButton;

/**
 * "客户类型编辑": one row of S_CustomType. EditState loads a type to change; "新增(&A)" starts a new one.
 * A save closes the window with OK.
 */
class TFEditType : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditType(QWidget* owner = nullptr);

    QLineEdit* edtCustomType = nullptr;
    QLineEdit* edtFee = nullptr;
    QLineEdit* edtRemark = nullptr;
    QPushButton* BB_Append = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_Close = nullptr;

    /// Loads the type with this TypeId for editing; false when there is none.
    bool EditState(const QString& NationFromId);
    void appendClick();
    void saveClick();
    /// The TypeId of the row saved last (-1 before a save).
    int typeId() const { return m_typeId; }

private:
    void clearFields();

    int m_typeId = -1;
    bool m_appending = false;
};

/**
 * "维护客户类型": the list of customer types with add, change and delete. Closes with OK once anything changed,
 * so that the card reads its type list again.
 */
class TFManType : public FormBase
{
    Q_OBJECT
public:
    explicit TFManType(QWidget* owner = nullptr);

    DataGrid* DBGE_Type = nullptr;
    QPushButton* BB_Append = nullptr;
    QPushButton* BB_Edit = nullptr;
    QPushButton* BB_Delete = nullptr;
    QPushButton* BB_Close = nullptr;
    PagedQueryModel* model() const { return m_model; }

    void appendClick();
    void editClick();
    void deleteClick();
    bool changed() const { return m_changed; }

protected:
    int closeResult() const override;

private:
    void openList(int currentTypeId);

    PagedQueryModel* m_model = nullptr;
    bool m_changed = false;
};

extern QPointer<TFManType> FManType;
extern QPointer<TFEditType> FEditType;
