#pragma once

#include "platform/FormBase.h"

#include <QList>
#include <QPair>

class QComboBox;
class QLineEdit;

/**
 * "编辑商品类别": the number, parent and name of one goods type. OK needs a name that fits its column and a parent
 * the type may have (never itself; a type with children stays where it is).
 */
class TFNewEditGoodsType : public FormBase
{
    Q_OBJECT
public:
    explicit TFNewEditGoodsType(QWidget* owner = nullptr);

    /// The parent list: "根目录" (0) and the top-level types in tree order, the edited type left out.
    void setParents(const QList<QPair<int, QString>>& topLevelTypes, int editedId = -1);
    /// The edited type's place: a type with children may not move under another type.
    void setEditedType(int id, int currentParent, bool hasChildren);
    void setValues(const QString& typeNo, int parentId, const QString& name);

    QString typeNo() const;
    QString typeName() const;
    int parentId() const;

    /// "确定(&S)": closes with OK when the values may be written.
    void okClick();

private:
    QLineEdit* edtTypeNo = nullptr;
    QComboBox* cbbParent = nullptr;
    QLineEdit* edtTypeName = nullptr;
    int m_editedId = -1;
    int m_currentParent = 0;
    bool m_hasChildren = false;
};
