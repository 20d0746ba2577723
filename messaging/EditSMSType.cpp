/*
 * Edits the name of one message category, stored or new, and writes it through SmsLibrary. A
 * category id below zero stands for a category that is not stored yet, so saving adds it; any
 * other id makes saving a rename. A caller either opens a stored category with EditState or leaves
 * the window in its initial "ADD" state. Saving keeps the window open, and the result handed back
 * on closing turns to OK with the first successful save.
 */
#include "messaging/EditSMSType.h"

#include "core/logic/UnitDM.h"
#include "messaging/logic/SmsLibrary.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Shared by the early check on leaving the box and the final one on saving, so both refuse a name
// in the same words.
const QString kTaken = QStringLiteral("该类别名称已存在。");
}

TFEditSMSType::TFEditSMSType(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditSMSType"));
    setWindowTitle(QStringLiteral("编辑短信类别"));
    E_ClassName = new QLineEdit(this);
    E_ClassName->setObjectName(QStringLiteral("E_ClassName"));
    // The filter gives the box its Enter key handling and its check on losing the focus, see
    // eventFilter.
    E_ClassName->installEventFilter(this);
    BB_Append = new QPushButton(QStringLiteral("新增(&A)"), this);
    BB_Append->setObjectName(QStringLiteral("BB_Append"));
    connect(BB_Append, &QPushButton::clicked, this, &TFEditSMSType::appendClick);
    auto* save = new QPushButton(QStringLiteral("保存(&S)"), this);
    save->setObjectName(QStringLiteral("BB_Save"));
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &TFEditSMSType::saveClick);
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    close->setAutoDefault(false);
    // Closing hands back Cancel until a save has succeeded and OK from then on, even if a later
    // save fails.
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(m_result); });
    BB_Append->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("类别名称"), E_ClassName);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_Append);
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

TFEditSMSType::~TFEditSMSType() = default;

// Returns false and leaves the window as it was when no category has this id. Text that is not a
// number becomes 0 and is looked up as such.
bool TFEditSMSType::EditState(const QString& userTableId)
{
    const auto c = SmsLibrary::category(DM_ADOConn->ADOConn(), userTableId.toInt());
    if (!c)
        return false;
    m_id = c->id;
    m_mode = QStringLiteral("EDIT");
    E_ClassName->setText(c->name);
    BB_Append->hide();
    return true;
}

// Detaches the window from the category saved last. Without the reset to -1 the next save would
// rename that category instead of adding one. An OK already earned stays in m_result.
void TFEditSMSType::appendClick()
{
    m_id = -1;
    m_mode = QStringLiteral("ADD");
    E_ClassName->clear();
    E_ClassName->setFocus();
}

// Runs in mode "ADD" only, because a stored category would find its own name taken. An empty name
// passes silently here so that the box can be left; saveClick reports it.
void TFEditSMSType::nameExit()
{
    const QString name = E_ClassName->text().trimmed();
    if (m_mode == QLatin1String("ADD") && !name.isEmpty() && SmsLibrary::nameTaken(DM_ADOConn->ADOConn(), name)) {
        Msg::warning(kTaken);
        E_ClassName->setFocus();
    }
}

bool TFEditSMSType::saveClick()
{
    QString error;
    int newId = -1;
    // The id decides between adding and renaming, not m_mode. Both calls get the text as typed,
    // and their result tells apart an empty name, a duplicate and a failed write.
    const SmsLibrary::NameResult r = m_id < 0
        ? SmsLibrary::addCategory(DM_ADOConn->ADOConn(), E_ClassName->text(), &newId, &error)
        : SmsLibrary::renameCategory(DM_ADOConn->ADOConn(), m_id, E_ClassName->text(), &error);
    switch (r) {
    case SmsLibrary::NameResult::Empty:
        Msg::warning(QStringLiteral("请填写类别名称。"));
        E_ClassName->setFocus();
        return false;
    case SmsLibrary::NameResult::Taken:
        Msg::warning(kTaken);
        E_ClassName->setFocus();
        return false;
    case SmsLibrary::NameResult::Failed:
        Msg::error(QStringLiteral("无法保存。\n\r\n\r保存出错。"));
        return false;
    case SmsLibrary::NameResult::Saved:
        break;
    }
    // Taking over the new id makes a second press of save rename the same category rather than add
    // it again.
    if (m_id < 0)
        m_id = newId;
    m_mode = QStringLiteral("EDIT");
    // Shows the name without outer blanks, the form that nameExit compares too.
    E_ClassName->setText(E_ClassName->text().trimmed());
    Msg::info(QStringLiteral("保存完成！"));
    m_result = mrOk;
    return true;
}

bool TFEditSMSType::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == E_ClassName) {
        // Leaving the box, not the window (a message box taking the focus is no exit).
        if (event->type() == QEvent::FocusOut && isVisible()
            && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
            nameExit();
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Enter works like Tab. Moving the focus on raises FocusOut, which in turn runs
            // nameExit, and returning true keeps the key from reaching the line edit and the
            // window.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                focusNextChild();
                return true;
            }
        }
    }
    return FormBase::eventFilter(watched, event);
}
