/*
 * Collects the number, parent and name of a goods type and checks them; it writes nothing itself.
 * The caller first fills the parent list with setParents, then selects the current values with
 * setValues, because the parent is looked up in that list. For an existing type, setEditedType
 * supplies what okClick needs to judge the chosen parent. After OK the caller reads the result
 * through typeNo, parentId and typeName.
 */
#include "shop/NewEditGoodsType.h"

#include "shop/logic/GoodsTypes.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFNewEditGoodsType::TFNewEditGoodsType(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFNewEditGoodsType"));
    setWindowTitle(QStringLiteral("编辑商品类别"));
    edtTypeNo = new QLineEdit(this);
    edtTypeNo->setObjectName(QStringLiteral("edtTypeNo"));
    // The length limits act while typing and also cut a longer text given to setValues.
    edtTypeNo->setMaxLength(GoodsTypes::kNumberLength);
    cbbParent = new QComboBox(this);
    cbbParent->setObjectName(QStringLiteral("cbbParent"));
    edtTypeName = new QLineEdit(this);
    edtTypeName->setObjectName(QStringLiteral("edtTypeName"));
    edtTypeName->setMaxLength(GoodsTypes::kNameLength);
    auto* number = new QHBoxLayout;
    number->addWidget(edtTypeNo);
    number->addWidget(new QLabel(QStringLiteral("(注：排序用）"), this));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("编号"), number);
    form->addRow(QStringLiteral("上级类别"), cbbParent);
    form->addRow(QStringLiteral("类别名称"), edtTypeName);
    auto* ok = new QPushButton(QStringLiteral("确定(&S)"), this);
    ok->setObjectName(QStringLiteral("BB_OK"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    close->setAutoDefault(false);
    // Enter confirms the form.
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TFNewEditGoodsType::okClick);
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    // Puts the root entry in place, so that parentId() has a selected entry even if the caller
    // sets no parents.
    setParents({});
}

void TFNewEditGoodsType::setParents(const QList<QPair<int, QString>>& topLevelTypes, int editedId)
{
    cbbParent->clear();
    cbbParent->addItem(QStringLiteral("根目录"), GoodsTypes::kRootId);
    for (const auto& [id, name] : topLevelTypes) {
        // Leaves the edited type out so that it cannot be picked as its own parent. With the
        // default -1 the list is normally complete.
        if (id != editedId)
            cbbParent->addItem(name, id);
    }
}

void TFNewEditGoodsType::setEditedType(int id, int currentParent, bool hasChildren)
{
    m_editedId = id;
    m_currentParent = currentParent;
    m_hasChildren = hasChildren;
}

void TFNewEditGoodsType::setValues(const QString& typeNo, int parentId, const QString& name)
{
    edtTypeNo->setText(typeNo);
    const int index = cbbParent->findData(parentId);
    // A parent that is not in the list falls back to the first entry, the root.
    cbbParent->setCurrentIndex(index < 0 ? 0 : index);
    edtTypeName->setText(name);
}

QString TFNewEditGoodsType::typeNo() const
{
    return edtTypeNo->text();
}

QString TFNewEditGoodsType::typeName() const
{
    return edtTypeName->text();
}

int TFNewEditGoodsType::parentId() const
{
    return cbbParent->currentData().toInt();
}

void TFNewEditGoodsType::okClick()
{
    if (edtTypeName->text().isEmpty()) {
        Msg::warning(QStringLiteral("请填写类别名称。"));
        edtTypeName->setFocus();
        return;
    }
    const int parent = parentId();
    QString refusal;
    // A new type keeps m_editedId at -1 and skips this test.
    if (m_editedId >= 0 && parent == m_editedId)
        refusal = GoodsTypes::refusalText(GoodsTypes::ParentRefusal::Self);
    else if (m_hasChildren && parent != m_currentParent && parent != GoodsTypes::kRootId)
        refusal = GoodsTypes::refusalText(GoodsTypes::ParentRefusal::HasChildren);
    if (!refusal.isEmpty()) {
        Msg::warning(refusal);
        cbbParent->setFocus();
        return;
    }
    setModalResult(mrOk);
}
