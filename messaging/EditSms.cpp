/*
 * Changes the text of one message that is already in the sending queue, with name and number shown
 * for reference only. The caller fills the window with setSMS first, because saving addresses the
 * queue by the id passed there. SmsQueue decides at the moment of writing whether the message can
 * still be changed, and a refusal leaves the window open with the typed text. A successful save
 * closes it with OK.
 */
#include "messaging/EditSms.h"

#include "core/logic/UnitDM.h"
#include "messaging/ComposeText.h"
#include "messaging/logic/SmsCompose.h"
#include "messaging/logic/SmsQueue.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFEditSms::TFEditSms(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditSms"));
    setWindowTitle(QStringLiteral("编辑短信"));
    resize(440, 300);
    E_name = new QLineEdit(this);
    E_name->setObjectName(QStringLiteral("E_name"));
    E_name->setReadOnly(true);
    E_num = new QLineEdit(this);
    E_num->setObjectName(QStringLiteral("E_num"));
    E_num->setReadOnly(true);
    M_sms = new QPlainTextEdit(this);
    M_sms->setObjectName(QStringLiteral("M_sms"));
    ST_showNum = new QLabel(this);
    ST_showNum->setObjectName(QStringLiteral("ST_showNum"));
    // Also fires when setSMS fills the box, so the counter needs no call of its own there.
    connect(M_sms, &QPlainTextEdit::textChanged, this,
        [this] { ST_showNum->setText(SmsCompose::counterText(M_sms->toPlainText())); });
    auto* save = new QPushButton(QStringLiteral("保存修改(&S)"), this);
    save->setObjectName(QStringLiteral("BB_Save"));
    connect(save, &QPushButton::clicked, this, &TFEditSms::saveClick);
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(m_result); });
    // In a dialog, Enter in one of the line edits would otherwise press an auto-default button.
    for (QPushButton* b : {save, close})
        b->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("姓名"), E_name);
    form->addRow(QStringLiteral("手机号码"), E_num);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ST_showNum);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(M_sms);
    layout->addLayout(buttons);
    // An empty box has sent no textChanged yet, so the first counter text is set by hand.
    ST_showNum->setText(SmsCompose::counterText(QString()));
}

TFEditSms::~TFEditSms() = default;

// Must run before saveClick, as m_id is 0 until then. An id that is not a number also ends up as
// 0.
void TFEditSms::setSMS(const QString& sReadySmsId, const QString& sName, const QString& sMobileNo, const QString& sSms)
{
    m_id = sReadySmsId.toLongLong();
    E_name->setText(sName);
    E_num->setText(sMobileNo);
    M_sms->setPlainText(sSms);
}

// The text is read from the box only after textReadyToQueue has accepted it. Returns false
// whenever the queue was not changed.
bool TFEditSms::saveClick()
{
    if (!textReadyToQueue(M_sms))
        return false;
    switch (SmsQueue::editText(DM_ADOConn->ADOConn(), m_id, M_sms->toPlainText())) {
    case SmsQueue::EditResult::Saved:
        break;
    // A sending run may have reached the message while this window was open, hence separate
    // answers for one being sent and one no longer in the queue.
    case SmsQueue::EditResult::InFlight:
        Msg::warning(QStringLiteral("该短信正在发送，不能修改。"));
        return false;
    case SmsQueue::EditResult::Gone:
        Msg::warning(QStringLiteral("该短信已经发送或者已被删除，不能修改。"));
        return false;
    case SmsQueue::EditResult::Failed:
        Msg::plain(QStringLiteral("更新出错。"));
        return false;
    }
    Msg::info(QStringLiteral("修改完成！"));
    // Set along with the modal result so that closeResult gives the same answer.
    m_result = mrOk;
    setModalResult(mrOk);
    return true;
}
