/*
 * Edits the control messages that a bulk sending mixes in, and keeps them in a settings file. The
 * constructor builds nine rows of number and text and then fills them from that file. Saving reads
 * the widgets into a fresh settings object, checks it and writes it; nothing else here changes the
 * file. After a refused or failed save the window stays open with the entries as typed.
 */
#include "messaging/SmsSetupAdv.h"

#include "messaging/logic/PhoneSending.h"
#include "platform/logic/AppInfo.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

// Turns null by itself when the window is destroyed, so test it before each use.
QPointer<TFSmsSetupAdv> FSmsSetupAdv;

TFSmsSetupAdv::TFSmsSetupAdv(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSmsSetupAdv"));
    setWindowTitle(QStringLiteral("短信群发高级设置"));
    // Digits only; typing, deleting and the clipboard keys work as usual.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);

    chkUsed = new QCheckBox(QStringLiteral("群发时循环发送下列短信（每群发"), this);
    chkUsed->setObjectName(QStringLiteral("chkUsed"));
    edtInteval = new QLineEdit(this);
    edtInteval->setObjectName(QStringLiteral("edtInteval"));
    edtInteval->setValidator(digits);
    edtInteval->setMaximumWidth(60);
    auto* top = new QHBoxLayout;
    top->addWidget(chkUsed);
    top->addWidget(edtInteval);
    top->addWidget(new QLabel(QStringLiteral("条后发送下列短信，注：每次一条，自动循环。"), this));
    top->addStretch();

    auto* grid = new QGridLayout;
    // Row i holds edtNo[i] and edtSms[i]. Object names and captions count from 1, so index 0 is
    // edtNo1 in the row numbered 1. load(), clearEntries() and save() walk the same nine indexes.
    for (int i = 0; i < 9; ++i) {
        edtNo[i] = new QLineEdit(this);
        edtNo[i]->setObjectName(QStringLiteral("edtNo%1").arg(i + 1));
        edtNo[i]->setValidator(digits);
        edtSms[i] = new QLineEdit(this);
        edtSms[i]->setObjectName(QStringLiteral("edtSms%1").arg(i + 1));
        grid->addWidget(new QLabel(QStringLiteral("序号：%1").arg(i + 1), this), i, 0);
        grid->addWidget(new QLabel(QStringLiteral("号码："), this), i, 1);
        grid->addWidget(edtNo[i], i, 2);
        grid->addWidget(new QLabel(QStringLiteral("短信内容："), this), i, 3);
        grid->addWidget(edtSms[i], i, 4);
    }
    grid->setColumnStretch(4, 1);

    auto* hint = new QLabel(QStringLiteral("小提示1：上面设置可以在群发时候插入要发送的运营商的短信，比如联通的号码1001"
                                           "0，短信内容101是查询当月话费，102是查询可用余额等等。\r\n\r\n"
                                           "小提示2：以上设置仅适用于手机通过wifi连接的方式。\r\n\r\n"
                                           "小提示3：如果同时连接多部手机发送，手机卡需要是同一运营商，否则会出现移动卡"
                                           "发送到联通10010，联通发送到了移动的10086等情况。"),
        this);
    hint->setWordWrap(true);

    btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClear = new QPushButton(QStringLiteral("清除"), this);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClose = new QPushButton(QStringLiteral("关闭(&X)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClear);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addWidget(hint);
    layout->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, [this] {
        if (save())
            setModalResult(mrOk);
    });
    connect(btnClear, &QPushButton::clicked, this, &TFSmsSetupAdv::clearEntries);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    // Last, because load() writes into the boxes created above.
    load();
}

TFSmsSetupAdv::~TFSmsSetupAdv() = default;

void TFSmsSetupAdv::load()
{
    const SmsAdvSettings settings = SmsAdvSettings::load(AppInfo::appFile(SmsAdvSettings::kFileName));
    chkUsed->setChecked(settings.useSms);
    edtInteval->setText(QString::number(settings.num));
    for (int i = 0; i < 9; ++i) {
        edtNo[i]->setText(settings.numbers[i]);
        edtSms[i]->setText(settings.texts[i]);
    }
}

// Touches the boxes alone: the tick and the interval stay, and the file keeps its old entries
// until save() succeeds.
void TFSmsSetupAdv::clearEntries()
{
    for (int i = 0; i < 9; ++i) {
        edtNo[i]->clear();
        edtSms[i]->clear();
    }
}

bool TFSmsSetupAdv::save()
{
    // Returns false so that a failed check can warn, move the focus and leave save() in one
    // statement.
    const auto refuse = [](const QString& text, QLineEdit* focus) {
        Msg::warning(text);
        focus->setFocus();
        return false;
    };
    bool isNumber = false;
    // toInt() also reports failure for an empty box and for digits beyond the int range, such as
    // 99999999999, so both get the message about a number.
    const int interval = edtInteval->text().trimmed().toInt(&isNumber);
    if (!isNumber)
        return refuse(QStringLiteral("间隔数量必须为数字。"), edtInteval);
    // 2 is the smallest interval accepted; 0 and 1 are refused even when the tick is off.
    if (interval <= 1)
        return refuse(QStringLiteral("间隔数量必须为大于1的数字。"), edtInteval);
    SmsAdvSettings settings;
    settings.useSms = chkUsed->isChecked();
    settings.num = interval;
    for (int i = 0; i < 9; ++i) {
        settings.numbers[i] = edtNo[i]->text().trimmed();
        settings.texts[i] = edtSms[i]->text();
    }
    // With the tick off, half-filled rows are saved as they stand. With it on, a number without a
    // text is refused at its own row, while an empty row between filled ones passes this loop.
    if (settings.useSms) {
        for (int i = 0; i < 9; ++i) {
            if (!settings.numbers[i].isEmpty() && settings.texts[i].isEmpty())
                return refuse(QStringLiteral("请填写短信内容。"), edtSms[i]);
        }
        if (!settings.controlMessagesOn())
            return refuse(QStringLiteral("您勾选了群发时循环插入短信，请填写短信号码和内容。"), edtNo[0]);
    }
    // False keeps the window open, so the entries are still there for another try.
    if (!settings.save(AppInfo::appFile(SmsAdvSettings::kFileName))) {
        Msg::error(QStringLiteral("无法保存设置：") + SmsAdvSettings::kFileName);
        return false;
    }
    Msg::info(QStringLiteral("设置完成！"));
    return true;
}
