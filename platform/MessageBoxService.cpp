#include "platform/MessageBoxService.h"

#include "platform/ModalPlacement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace {
// What a title bar takes beside its caption: the window's icon, the buttons to minimise, maximise and close, and
// their padding.
constexpr int kTitleBarButtons = 140;
} // namespace

QString MessageBoxService::displayText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // However long a message grows, the box keeps its buttons on the screen.
    constexpr int kMaxLines = 40;
    constexpr int kMaxLineLength = 400;
    QStringList lines = shown.split(QLatin1Char('\n'));
    bool cut = false;
    if (lines.size() > kMaxLines) {
        lines = lines.mid(0, kMaxLines - 2) + QStringList {QStringLiteral("……"), lines.last()};
        cut = true;
    }
    for (QString& line : lines) {
        if (line.size() > kMaxLineLength) {
            line = line.left(kMaxLineLength) + QStringLiteral("……");
            cut = true;
        }
    }
    return cut ? lines.join(QLatin1Char('\n')) : shown;
}

int MessageBoxService::show(const QString& caption, const QString& text, MsgIcon icon, MsgButtons buttons)
{
    QMessageBox box(QApplication::activeWindow());
    ModalPlacement::keepAbove(&box);
    box.setWindowTitle(caption);
    box.setText(displayText(text));
    box.setTextFormat(Qt::PlainText);
    switch (icon) {
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    struct Choice
    {
        QMessageBox::StandardButton button;
        const char* label;
        int result;
    };
    QVector<Choice> choices;
    switch (buttons) {
    case MsgButtons::Ok:
        choices = {{QMessageBox::Ok, "确定", mrOk}};
        break;
    case MsgButtons::OkCancel:
        choices = {{QMessageBox::Ok, "确定", mrOk}, {QMessageBox::Cancel, "取消", mrCancel}};
        break;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoDefaultNo:
        choices = {{QMessageBox::Yes, "是(&Y)", mrYes}, {QMessageBox::No, "否(&N)", mrNo}};
        break;
    case MsgButtons::YesNoCancel:
        choices = {{QMessageBox::Yes, "是(&Y)", mrYes}, {QMessageBox::No, "否(&N)", mrNo},
            {QMessageBox::Cancel, "取消", mrCancel}};
        break;
    }
    QMessageBox::StandardButtons all;
    for (const Choice& c : choices)
        all |= c.button;
    box.setStandardButtons(all);
    for (const Choice& c : choices)
        box.button(c.button)->setText(QString::fromUtf8(c.label));
    box.setDefaultButton(buttons == MsgButtons::YesNoDefaultNo ? QMessageBox::No : choices.first().button);
    // A box as wide as its caption needs in the window manager's title bar, beside the frame's icon and buttons: a
    // short message under the program's name would have it cut to "Orv… 系统".
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(QFontMetrics(titleFont).horizontalAdvance(caption) + kTitleBarButtons, 0,
                          QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    const auto pressed = QMessageBox::StandardButton(box.exec());
    for (const Choice& c : choices) {
        if (c.button == pressed)
            return c.result;
    }
    // Closed by Escape or the close box.
    return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoDefaultNo
        ? mrNo
        : (buttons == MsgButtons::Ok ? mrOk : mrCancel);
}

void MessageBoxService::installOnScreen()
{
    static MessageBoxService service;
    MessageService::install(&service);
}
