#include "core/InputCardSN.h"

#include "core/MainUnit.h"
#include "platform/SingleLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QVBoxLayout>

QPointer<TFInputCardSN> FInputCardSN;

namespace {

// The title bar of this window as the desktop's style draws it, with the focus (active) or without.
QPixmap titleBarPicture(QWidget* window, bool active)
{
    QStyleOptionTitleBar option;
    option.initFrom(window);
    option.text = window->windowTitle();
    option.icon = window->windowIcon();
    option.titleBarFlags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    option.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarSysMenu | QStyle::SC_TitleBarCloseButton;
    option.state.setFlag(QStyle::State_Active, active);
    // Styles read the focus from the title bar's own state as well.
    option.titleBarState = active ? int(Qt::WindowActive) | int(QStyle::State_Active) : int(Qt::WindowNoState);
    const int height = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, window);
    option.rect = QRect(0, 0, 240, height);
    QPixmap picture(option.rect.size());
    picture.fill(window->palette().color(QPalette::Window));
    QPainter painter(&picture);
    window->style()->drawComplexControl(QStyle::CC_TitleBar, &option, &painter, window);
    return picture;
}

} // namespace

TFInputCardSN::TFInputCardSN(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFInputCardSN"));
    setWindowTitle(QStringLiteral("输入会员卡号"));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(QStringLiteral("请输入会员编号"), this);
    layout->addWidget(prompt);
    edtCardSN = new QLineEdit(this);
    edtCardSN->setObjectName(QStringLiteral("edtCardSN"));
    edtCardSN->setMaxLength(50);
    SingleLine::guard(edtCardSN);
    layout->addWidget(edtCardSN);
    auto* hint
        = new QLabel(QStringLiteral("小提示：\n1、按F6可直接调出该窗口。该窗口可以直接输入会员编号或者刷卡输入。\n"
                                    "2、主界面获得焦点，可以直接刷卡，不需要按F6调出该窗口。"),
            this);
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);
    QPalette maroon = hint->palette();
    maroon.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    hint->setPalette(maroon);
    layout->addWidget(hint);
    // What a window with and without the focus looks like: a swipe goes to the window that has it.
    for (const bool active : {true, false}) {
        layout->addWidget(new QLabel(
            active ? QStringLiteral("窗口获得焦点的特点：") : QStringLiteral("窗口未获得焦点的特点："), this));
        auto* picture = new QLabel(this);
        picture->setObjectName(active ? QStringLiteral("imgFocused") : QStringLiteral("imgUnfocused"));
        picture->setPixmap(titleBarPicture(this, active));
        layout->addWidget(picture);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BB_OK = new QPushButton(QStringLiteral("确定(&O)"), this);
    BB_OK->setObjectName(QStringLiteral("BB_OK"));
    BB_OK->setDefault(true);
    BB_Cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    BB_Cancel->setObjectName(QStringLiteral("BB_Cancel"));
    buttons->addWidget(BB_OK);
    buttons->addWidget(BB_Cancel);
    layout->addLayout(buttons);
    connect(BB_OK, &QPushButton::clicked, this, &TFInputCardSN::okClick);
    connect(BB_Cancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    resize(320, 300);
}

void TFInputCardSN::okClick()
{
    if (FMainFrm)
        FMainFrm->setcardSN(edtCardSN->text().trimmed());
    setModalResult(mrOk);
}
