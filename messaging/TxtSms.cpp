#include "messaging/TxtSms.h"

#include "core/logic/UnitDM.h"
#include "messaging/ComposeText.h"
#include "messaging/ManSmsLib.h"
#include "messaging/OutboxLink.h"
#include "messaging/logic/SmsCompose.h"
#include "messaging/logic/SmsQueue.h"
#include "platform/FileDialogs.h"
#include "platform/logic/FileErrors.h"
#include "platform/logic/TextCodec.h"
#include "platform/logic/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

QStringList linesOf(const QString& text)
{
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = unified.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TFTxtSms::TFTxtSms(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFTxtSms"));
    setWindowTitle(QStringLiteral("导入号码群发短信"));
    resize(640, 440);
    M_mobile = new QPlainTextEdit(this);
    M_mobile->setObjectName(QStringLiteral("M_mobile"));
    M_mobile->setLineWrapMode(QPlainTextEdit::NoWrap);
    lblcount = new QLabel(this);
    lblcount->setObjectName(QStringLiteral("lblcount"));
    connect(M_mobile, &QPlainTextEdit::textChanged, this, &TFTxtSms::updateCount);
    M_sms = new QPlainTextEdit(this);
    M_sms->setObjectName(QStringLiteral("M_sms"));
    ST_showNum = new QLabel(this);
    ST_showNum->setObjectName(QStringLiteral("ST_showNum"));
    connect(M_sms, &QPlainTextEdit::textChanged, this,
        [this] { ST_showNum->setText(SmsCompose::counterText(M_sms->toPlainText())); });
    auto* hint
        = new QLabel(QStringLiteral("重要提示：1、手机号码一行只能写一个号码，可以写任意行，手机号码只能是纯数字的，"
                                    "后面不能加任何符号。\r\n\r\n2、导入的手机号码只能是txt文件，每行一个手机号码，"
                                    "不包含任何非手机号码的符号。"),
            this);
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);

    const auto button = [this](const char* name, const QString& text, std::function<void()> run) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, std::move(run));
        return b;
    };
    auto* import = button("BB_Import", QStringLiteral("导入"), [this] { importClick(); });
    auto* library = button("BB_SmsLib", QStringLiteral("短信库"), [this] { smsLibraryClick(); });
    auto* save = button("BB_Save", QStringLiteral("确定(&S)"), [this] { saveClick(); });

    auto* left = new QVBoxLayout;
    left->addWidget(M_mobile);
    auto* below = new QHBoxLayout;
    below->addWidget(lblcount);
    below->addStretch();
    below->addWidget(import);
    left->addLayout(below);
    auto* right = new QVBoxLayout;
    right->addWidget(M_sms);
    auto* commands = new QHBoxLayout;
    commands->addWidget(ST_showNum);
    commands->addStretch();
    commands->addWidget(library);
    commands->addWidget(save);
    right->addLayout(commands);
    right->addWidget(hint);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 2);
    updateCount();
    ST_showNum->setText(SmsCompose::counterText(QString()));
}

TFTxtSms::~TFTxtSms() = default;

void TFTxtSms::updateCount()
{
    lblcount->setText(QStringLiteral("记录数：%1").arg(linesOf(M_mobile->toPlainText()).size()));
}

void TFTxtSms::importClick()
{
    const QString fileName = FileDialogs::instance()->getOpenFileName(this, QStringLiteral("导入"), QString(),
        FileDialogs::qtFilter(QStringLiteral("文本文件 (*.txt)|*.txt")), nullptr);
    if (!fileName.isEmpty() && loadNumbers(fileName))
        Msg::info(QStringLiteral("导入完成。"));
}

bool TFTxtSms::loadNumbers(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Msg::warning(FileErrors::readFailure(fileName, 0, file.errorString()));
        return false;
    }
    // Read to one byte past the bound: a device or a pipe may have no size, or no end.
    const QByteArray bytes = file.read(kMaxListBytes + 1);
    if (bytes.size() > kMaxListBytes) {
        Msg::warning(QStringLiteral("号码文件太大：") + fileName
            + QStringLiteral("\r\n号码文件不能超过%1 MB（约60万个号码），请分成几个文件导入。")
                  .arg(kMaxListBytes >> 20));
        return false;
    }
    if (!TextFiles::isText(bytes)) {
        Msg::warning(QStringLiteral("文件不是文本文件：") + QDir::toNativeSeparators(fileName)
            + QStringLiteral("\r\n请选择每行一个手机号码的txt文件。"));
        return false;
    }
    M_mobile->setPlainText(linesOf(TextCodec::decodeText(bytes)).join(QLatin1Char('\n')));
    return true;
}

void TFTxtSms::smsLibraryClick()
{
    auto* library = new TFManSmsLib(this);
    if (library->ShowModal() == mrOk)
        M_sms->setPlainText(library->GetSmsContent());
}

void TFTxtSms::selectLine(int line)
{
    QTextCursor cursor(M_mobile->document()->findBlockByNumber(line));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    M_mobile->setTextCursor(cursor);
    M_mobile->setFocus();
}

bool TFTxtSms::saveClick()
{
    if (M_mobile->toPlainText().trimmed().isEmpty()) {
        Msg::warning(QStringLiteral("请填写或者导入手机号码。"));
        return false;
    }
    const QStringList lines = linesOf(M_mobile->toPlainText());
    QStringList numbers;
    int leftOut = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString number = lines.at(i).trimmed();
        if (number.isEmpty())
            continue;
        const QStringList questions = SmsQueue::numberListQuestions(number);
        for (const QString& q : questions) {
            if (Msg::question(q)) {
                selectLine(i);
                return false;
            }
        }
        // A number the user let pass is still no number: it is left out and counted.
        if (questions.isEmpty())
            numbers << number;
        else
            ++leftOut;
    }
    if (!textReadyToQueue(M_sms))
        return false;
    const QString text = M_sms->toPlainText();
    if (numbers.isEmpty()) {
        Msg::warning(QStringLiteral("没有可以发送的手机号码。"));
        return false;
    }
    QString error;
    if (SmsQueue::queueNumbers(DM_ADOConn->ADOConn(), text, numbers, &error) < 0) {
        Msg::plain(error);
        return false;
    }
    OutboxLink::queued();
    QString done = QStringLiteral("短信添加到待发送列表完成。");
    if (leftOut > 0)
        done += QStringLiteral("\r\n\r\n有%1个错误的手机号码没有添加。").arg(leftOut);
    Msg::info(done);
    setModalResult(mrOk);
    return true;
}
