/*
 * Composes one text for one or more numbers separated by ";" and puts it into the outgoing queue,
 * optionally starting the sending at once. Numbers typed, picked or handed over end up in E_num;
 * dealInput() looks each one up and rebuilds the three read-only boxes from it. Both send buttons
 * lead to queueMessages(), which checks the numbers again, repeats the lookups and writes the
 * queue. The global FSendOneSms points to the window constructed last, and a picker can hand its
 * number back through dealBook().
 */
#include "messaging/SendOneSMS.h"

#include "core/logic/UnitDM.h"
#include "messaging/ComposeText.h"
#include "messaging/CustomerLinks.h"
#include "messaging/ManSmsLib.h"
#include "messaging/OutboxLink.h"
#include "messaging/logic/SmsCompose.h"
#include "messaging/logic/SmsQueue.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TFSendOneSms> FSendOneSms;

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

const QString kNoNumber = QStringLiteral("请填写手机号码。");

// A template picked into a text this short (a greeting the caller wrote) is appended to it.
constexpr int kReplaceFrom = 15;

// The separator depends on the text already in the box: "a" followed by "b" gives "a;b", while a
// first value goes in without a leading semicolon.
void appendEntry(QLineEdit* box, const QString& value)
{
    box->setText(box->text().isEmpty() ? value : box->text() + QLatin1Char(';') + value);
}

} // namespace

TFSendOneSms::TFSendOneSms(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSendOneSms"));
    setWindowTitle(QStringLiteral("单条短信发送"));
    resize(520, 360);
    // A newer window takes this pointer over. As a QPointer it turns null when the window it
    // refers to is destroyed.
    FSendOneSms = this;

    SB_Book = new QToolButton(this);
    SB_Book->setObjectName(QStringLiteral("SB_Book"));
    SB_Book->setText(QStringLiteral("手机号码"));
    SB_Book->setToolTip(QStringLiteral("点击可从电话薄选择号码"));
    SB_Book->setAutoRaise(true);
    // Clicking the button leaves the focus in E_num; otherwise the focus-out handling would run
    // dealInput() before the picker opens.
    SB_Book->setFocusPolicy(Qt::NoFocus);
    // The picker is a callback registered elsewhere; without one the button is disabled, and
    // bookClick() returns early as well.
    SB_Book->setEnabled(bool(CustomerLinks::windows().pickNumber));
    connect(SB_Book, &QToolButton::clicked, this, &TFSendOneSms::bookClick);
    E_num = new QLineEdit(this);
    E_num->setObjectName(QStringLiteral("E_num"));
    E_num->installEventFilter(this);
    const auto readOnly = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        return e;
    };
    E_cat = readOnly("E_cat");
    E_name = readOnly("E_name");
    E_numType = readOnly("E_numType");

    M_sms = new QPlainTextEdit(this);
    M_sms->setObjectName(QStringLiteral("M_sms"));
    ST_showNum = new QLabel(this);
    ST_showNum->setObjectName(QStringLiteral("ST_showNum"));
    connect(M_sms, &QPlainTextEdit::textChanged, this, &TFSendOneSms::updateCounter);

    auto* library = new QPushButton(QStringLiteral("短信库..."), this);
    library->setObjectName(QStringLiteral("BB_SmsLib"));
    connect(library, &QPushButton::clicked, this, &TFSendOneSms::smsLibraryClick);
    BB_Save = new QPushButton(QStringLiteral("稍后发送(&S)"), this);
    BB_Save->setObjectName(QStringLiteral("BB_Save"));
    connect(BB_Save, &QPushButton::clicked, this, &TFSendOneSms::saveClick);
    btnNow = new QPushButton(QStringLiteral("立即发送"), this);
    btnNow->setObjectName(QStringLiteral("btnNow"));
    connect(btnNow, &QPushButton::clicked, this, &TFSendOneSms::nowClick);
    // Enter must not trigger the library or queue messages by accident, so none of these becomes
    // the dialog's automatic default.
    for (QPushButton* b : {library, BB_Save, btnNow})
        b->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(SB_Book, 0, 0);
    grid->addWidget(E_num, 0, 1);
    auto* hint = new QHBoxLayout;
    hint->addWidget(new QLabel(QStringLiteral("（以分号"), this));
    hint->addWidget(new QLabel(QStringLiteral(";"), this));
    hint->addWidget(new QLabel(QStringLiteral("分割可发送多人）"), this));
    hint->addStretch();
    grid->addLayout(hint, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("所属目录"), this), 2, 0);
    grid->addWidget(E_cat, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("人员姓名"), this), 3, 0);
    grid->addWidget(E_name, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("号码类别"), this), 4, 0);
    grid->addWidget(E_numType, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ST_showNum);
    buttons->addStretch();
    buttons->addWidget(library);
    buttons->addWidget(BB_Save);
    buttons->addWidget(btnNow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(M_sms);
    layout->addLayout(buttons);
    // The text box has not changed yet, so no signal has filled the counter.
    updateCounter();
}

TFSendOneSms::~TFSendOneSms() = default;

// Numbers are looked up before the window is shown. An empty list skips dealInput(), which would
// otherwise greet the user with the missing-number warning. View-only mode disables the two send
// buttons but leaves the text box editable.
int TFSendOneSms::compose(
    QWidget* owner, const QString& caption, const QString& numbers, const QString& text, bool viewOnly)
{
    auto* window = new TFSendOneSms(owner);
    if (!caption.isEmpty())
        window->setWindowTitle(caption);
    if (!numbers.isEmpty()) {
        window->E_num->setText(numbers);
        window->dealInput();
    }
    window->M_sms->setPlainText(text);
    window->BB_Save->setEnabled(!viewOnly);
    window->btnNow->setEnabled(!viewOnly);
    return window->ShowModal();
}

QString TFSendOneSms::directories() const
{
    return E_cat->text();
}

QString TFSendOneSms::names() const
{
    return E_name->text();
}

QString TFSendOneSms::carriers() const
{
    return E_numType->text();
}

// compose() calls dealInput() before the window is on screen, when there is nothing to focus yet.
void TFSendOneSms::focusNumbers()
{
    if (isVisible())
        E_num->setFocus();
}

// Starts from cleared boxes because the lookups append to them; calling it twice therefore gives
// the same result, not doubled entries. An empty piece, as in "1;;2", brings a warning, and the
// remaining pieces are still processed.
void TFSendOneSms::dealInput()
{
    E_cat->clear();
    E_name->clear();
    E_numType->clear();
    if (E_num->text().trimmed().isEmpty()) {
        Msg::warning(kNoNumber);
        focusNumbers();
        return;
    }
    for (const QString& piece : E_num->text().split(QLatin1Char(';'))) {
        const QString number = piece.trimmed();
        if (!dealNum(number)) {
            Msg::warning(QStringLiteral("手机号码有错误:") + number);
            focusNumbers();
        }
    }
}

// Rejects an empty string alone. The check of the number's form happens in queueMessages().
bool TFSendOneSms::dealNum(const QString& smobileNo)
{
    if (smobileNo.isEmpty())
        return false;
    addRecipient(smobileNo);
    return true;
}

// A lookup error is shown but does not stop the work: the recipient is still appended to the boxes
// and returned.
SmsQueue::Recipient TFSendOneSms::addRecipient(const QString& number)
{
    QString error;
    const SmsQueue::Recipient r = SmsQueue::lookUp(db(), number, &error);
    if (!error.isEmpty())
        Msg::plain(error);
    appendEntry(E_cat, r.nodeName);
    appendEntry(E_name, r.customName);
    appendEntry(E_numType, r.carrier);
    return r;
}

void TFSendOneSms::dealBook(const QString& sMobileNo)
{
    m_picked = sMobileNo;
}

// The picker answers through dealBook(), which stores the number in m_picked, and the result is
// read as soon as pick() returns. Clearing the member first keeps an earlier choice from being
// added again when the user cancels.
void TFSendOneSms::bookClick()
{
    const auto& pick = CustomerLinks::windows().pickNumber;
    if (!pick)
        return;
    m_picked.clear();
    pick(this);
    if (m_picked.isEmpty())
        return;
    appendEntry(E_num, m_picked);
    dealInput();
}

void TFSendOneSms::smsLibraryClick()
{
    auto* library = new TFManSmsLib(this);
    if (library->ShowModal() != mrOk)
        return;
    const QString content = library->GetSmsContent();
    // A text of 14 characters is kept and the template is added behind it; from 15 characters on,
    // the template replaces it.
    if (M_sms->toPlainText().size() >= kReplaceFrom)
        M_sms->setPlainText(content);
    else
        M_sms->setPlainText(M_sms->toPlainText() + content);
}

void TFSendOneSms::updateCounter()
{
    ST_showNum->setText(SmsCompose::counterText(M_sms->toPlainText()));
}

bool TFSendOneSms::saveClick()
{
    return queueMessages(false);
}

bool TFSendOneSms::nowClick()
{
    return queueMessages(true);
}

// Returns true after the messages are in the queue, even if sending could not start. The checks
// and the question come before the write, so a refusal or a bad number queues nothing.
bool TFSendOneSms::queueMessages(bool sendNow)
{
    if (E_num->text().trimmed().isEmpty()) {
        Msg::warning(kNoNumber);
        E_num->setFocus();
        return false;
    }
    if (!textReadyToQueue(M_sms))
        return false;
    const QString text = M_sms->toPlainText();
    // addRecipient() appends to these boxes, and an earlier dealInput() has usually filled them
    // already.
    E_cat->clear();
    E_name->clear();
    E_numType->clear();
    QList<SmsQueue::Recipient> recipients;
    // Recipients are gathered first and written together afterwards, so a bad third number also
    // stops the two before it. An empty piece goes through the same number check.
    for (const QString& piece : E_num->text().split(QLatin1Char(';'))) {
        const QString number = piece.trimmed();
        // Pasted text and numbers handed over by other windows pass here too.
        if (!SmsCompose::isMobileNumber(number)) {
            Msg::warning(SmsCompose::badNumberWarning(number));
            E_num->setFocus();
            return false;
        }
        recipients << addRecipient(number);
    }
    // Starting the sending also concerns messages already waiting, so the user is asked first.
    // Saving for later skips the question.
    if (sendNow) {
        const int waiting = SmsQueue::waiting(db());
        if (waiting > 0 && !Msg::question(QStringLiteral("已存在%1条待发短信，现在要立即发送吗？").arg(waiting)))
            return false;
    }
    QString error;
    // A negative result means failure, with the reason in error; the window stays open and keeps
    // its contents.
    if (SmsQueue::queueRecipients(db(), text, recipients, &error) < 0) {
        Msg::plain(error);
        return false;
    }
    OutboxLink::queued();
    // When sending cannot start, the messages remain queued and the user gets the same notice as
    // for sending later.
    if (sendNow && OutboxLink::canStart()) {
        OutboxLink::start();
        Msg::info(QStringLiteral("操作完成，请到待发短信列表或者已发短信窗口中查看发送情况。"));
    } else {
        Msg::info(QStringLiteral("短信添加到待发送列表完成。"));
    }
    setModalResult(mrOk);
    return true;
}

bool TFSendOneSms::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == E_num) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString typed = key->text();
            // Ctrl and Alt combinations pass unfiltered, so shortcuts such as Ctrl+V still reach
            // the box.
            const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
            // Typed characters other than digits, ";" and "+" are dropped; editing and clipboard keys work.
            if (!command && typed.size() == 1 && typed.at(0).isPrint()) {
                const QChar c = typed.at(0);
                // The explicit range accepts ASCII digits, where QChar::isDigit() would also let
                // full-width ones through. Returning true swallows the key before the box sees it.
                if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char(';') && c != QLatin1Char('+'))
                    return true;
            }
        }
        // Leaving the box refreshes the lookups, but not when another window becomes active:
        // dealInput() can open a message box, and that change of window would set it off again.
        // The visibility test keeps a hidden window quiet.
        if (event->type() == QEvent::FocusOut && isVisible()
            && static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
            dealInput();
    }
    return FormBase::eventFilter(watched, event);
}
