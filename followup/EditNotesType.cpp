/*
 * Edits the name of one notebook folder in a small window. EditState opens a stored folder and
 * BB_appendClick begins a new one; both set m_open, without which BB_SaveClick does nothing. The
 * name last loaded or saved stays in m_stored, and canClose compares the field with it. A
 * successful save turns m_closeResult from mrCancel into mrOk, which the close button then hands
 * on.
 */
#include "followup/EditNotesType.h"

#include "core/logic/UnitDM.h"
#include "followup/logic/Notebook.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFEditNotesType> FEditNotesType;

TFEditNotesType::TFEditNotesType(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditNotesType"));
    setWindowTitle(QStringLiteral("编辑记事本文件夹"));
    edtNotesTypeName = new QLineEdit(this);
    edtNotesTypeName->setObjectName(QStringLiteral("edtNotesTypeName"));
    edtNotesTypeName->setMaxLength(100);
    // The field stays locked until EditState or BB_appendClick has opened a folder to type the
    // name of.
    edtNotesTypeName->setEnabled(false);
    BB_append = new QPushButton(QStringLiteral("新增(&A)"), this);
    BB_append->setObjectName(QStringLiteral("BB_append"));
    BB_Save = new QPushButton(QStringLiteral("保存(&S)"), this);
    BB_Save->setObjectName(QStringLiteral("BB_Save"));
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    for (QPushButton* b : {BB_append, BB_Save, close})
        b->setAutoDefault(false);
    connect(BB_append, &QPushButton::clicked, this, &TFEditNotesType::BB_appendClick);
    connect(BB_Save, &QPushButton::clicked, this, &TFEditNotesType::BB_SaveClick);
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(m_closeResult); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("文件夹名称"), edtNotesTypeName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_append);
    buttons->addWidget(BB_Save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(360, 120);
}

TFEditNotesType::~TFEditNotesType() = default;

bool TFEditNotesType::EditState(const QString& userTableId)
{
    bool isNumber = false;
    const int id = userTableId.toInt(&isNumber);
    // A key that is not a number gives a null name without a query, so it ends the same way as a
    // folder that was not found, and the window's state is left untouched.
    const QString name = isNumber ? Notebook::folderName(DM_ADOConn->ADOConn(), id) : QString();
    if (name.isNull())
        return false;
    m_id = id;
    m_stored = name;
    m_open = true;
    edtNotesTypeName->setText(name);
    edtNotesTypeName->setEnabled(true);
    BB_append->hide();
    return true;
}

void TFEditNotesType::BB_appendClick()
{
    // Key 0 stands for a folder not stored yet; BB_SaveClick passes the address of m_id, so
    // saveFolder can change it.
    m_id = 0;
    m_stored.clear();
    m_open = true;
    edtNotesTypeName->clear();
    edtNotesTypeName->setEnabled(true);
    edtNotesTypeName->setFocus();
}

bool TFEditNotesType::BB_SaveClick()
{
    if (!m_open)
        return false;
    QString error;
    switch (Notebook::saveFolder(DM_ADOConn->ADOConn(), &m_id, edtNotesTypeName->text(), &error)) {
    case Notebook::FolderSave::Refused:
        Msg::warning(error);
        edtNotesTypeName->setFocus();
        return false;
    case Notebook::FolderSave::Failed:
        Msg::error(QStringLiteral("无法保存。\n\r\n\r保存出错。\n\r") + error);
        return false;
    case Notebook::FolderSave::Saved:
        break;
    }
    // The trimmed text goes into both the field and m_stored, so " Work " becomes "Work" in both
    // and canClose finds no difference to ask about.
    edtNotesTypeName->setText(edtNotesTypeName->text().trimmed());
    m_stored = edtNotesTypeName->text();
    m_closeResult = mrOk;
    Msg::info(QStringLiteral("保存完成！"));
    return true;
}

bool TFEditNotesType::canClose()
{
    // A name typed and not saved is not dropped unasked.
    if (m_open && edtNotesTypeName->text() != m_stored
        && Msg::box(QStringLiteral("文件夹名称已修改，不保存退出吗？"), MsgIcon::Warning, MsgButtons::YesNo) != mrYes)
        return false;
    return true;
}

void TFEditNotesType::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on to the next control and is not passed to the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    FormBase::keyPressEvent(event);
}
