/*
 * Edits one template of the message library: its text and the category it belongs to. For a new
 * template the caller passes the category with setTypeid and then calls appendClick; for a stored
 * one it calls EditState. The template id is 0 while nothing is stored and is replaced by the one
 * SmsLibrary returns on saving. The window stays open after a save, and closing it then answers
 * OK.
 */
#include "messaging/EditSmsLib.h"

#include "core/logic/UnitDM.h"
#include "messaging/logic/SmsCompose.h"
#include "messaging/logic/SmsLibrary.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFEditSmsLib::TFEditSmsLib(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditSmsLib"));
    setWindowTitle(QStringLiteral("编辑短信库"));
    resize(460, 300);
    M_SmsContent = new QPlainTextEdit(this);
    M_SmsContent->setObjectName(QStringLiteral("M_SmsContent"));
    cbbClass = new QComboBox(this);
    cbbClass->setObjectName(QStringLiteral("cbbClass"));
    lblNum = new QLabel(this);
    lblNum->setObjectName(QStringLiteral("lblNum"));
    connect(M_SmsContent, &QPlainTextEdit::textChanged, this, &TFEditSmsLib::updateCounter);

    BB_Append = new QPushButton(QStringLiteral("新增(&A)"), this);
    BB_Append->setObjectName(QStringLiteral("BB_Append"));
    connect(BB_Append, &QPushButton::clicked, this, &TFEditSmsLib::appendClick);
    auto* save = new QPushButton(QStringLiteral("保存(&S)"), this);
    save->setObjectName(QStringLiteral("BB_Save"));
    connect(save, &QPushButton::clicked, this, &TFEditSmsLib::saveClick);
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    // Closing answers Cancel until one save has succeeded, and OK afterwards.
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(m_result); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("短信内容："), M_SmsContent);
    form->addRow(QString(), lblNum);
    form->addRow(QStringLiteral("短信类别"), cbbClass);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_Append);
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Has to come before EditState or appendClick, which select a category by searching the filled
    // list.
    fillCategories();
    updateCounter();
}

TFEditSmsLib::~TFEditSmsLib() = default;

// Reads the categories again and keeps the chosen one by its id, since its position may have
// changed.
void TFEditSmsLib::fillCategories()
{
    const int chosen = cbbClass->currentData().toInt();
    cbbClass->clear();
    for (const SmsLibrary::Category& c : SmsLibrary::categories(DM_ADOConn->ADOConn()))
        cbbClass->addItem(c.name, c.id);
    // Needed even when nothing was chosen: a combo box selects the first item added to an empty
    // list. A category that is not found gives -1, which clears the selection, so the user has to
    // pick one knowingly.
    cbbClass->setCurrentIndex(cbbClass->findData(chosen));
}

void TFEditSmsLib::updateCounter()
{
    lblNum->setText(SmsCompose::counterText(M_SmsContent->toPlainText()));
}

// Only remembers the category; the combo box follows at the next appendClick.
void TFEditSmsLib::setTypeid(int iTypeid)
{
    m_typeId = iTypeid;
}

// Returns false without touching the window when the template does not exist. If its category is
// not in the list, nothing is selected and saving asks for one.
bool TFEditSmsLib::EditState(const QString& userTableId)
{
    const auto t = SmsLibrary::templateOf(DM_ADOConn->ADOConn(), userTableId.toInt());
    if (!t)
        return false;
    m_smsId = t->id;
    M_SmsContent->setPlainText(t->content);
    cbbClass->setCurrentIndex(cbbClass->findData(t->categoryId));
    BB_Append->setEnabled(false);
    return true;
}

// Starts a new template: id 0 makes the next save store a separate one. The list is refilled to
// include categories added meanwhile, then the category from setTypeid replaces the selection that
// fillCategories kept.
void TFEditSmsLib::appendClick()
{
    m_smsId = 0;
    fillCategories();
    cbbClass->setCurrentIndex(cbbClass->findData(m_typeId));
    M_SmsContent->clear();
    M_SmsContent->setFocus();
}

bool TFEditSmsLib::saveClick()
{
    // No selection and a category id of 0 are treated alike, as no category chosen.
    const int categoryId = cbbClass->currentIndex() < 0 ? 0 : cbbClass->currentData().toInt();
    if (categoryId == 0) {
        Msg::warning(QStringLiteral("请选择短信类别！"));
        cbbClass->setFocus();
        return false;
    }
    const int id = SmsLibrary::saveTemplate(
        DM_ADOConn->ADOConn(), {m_smsId, categoryId, M_SmsContent->toPlainText()});
    // A negative return means that nothing was saved; any other value is the id of the template.
    if (id < 0) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r保存出错。"));
        return false;
    }
    // With the id kept, pressing save again updates this template instead of adding a copy.
    m_smsId = id;
    Msg::info(QStringLiteral("保存完成！"));
    m_result = mrOk;
    return true;
}
