#include "platform/ColorPopupMenu.h"

#include <QColorDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {
struct ColorEntry
{
    QRgb rgb;
    const char* english;
    const char* chinese;
};

const ColorEntry kColors[TColorPopupMenu::kColorCount] = {
    {qRgb(0, 0, 0), "Black", "黑色"},
    {qRgb(128, 0, 0), "Maroon", "深红色"},
    {qRgb(0, 128, 0), "Green", "绿色"},
    {qRgb(128, 128, 0), "Olive", "橄榄色"},
    {qRgb(0, 0, 128), "Navy", "藏青色"},
    {qRgb(128, 0, 128), "Purple", "紫色"},
    {qRgb(0, 128, 128), "Teal", "青色"},
    {qRgb(128, 128, 128), "Gray", "灰色"},
    {qRgb(192, 192, 192), "Silver", "银色"},
    {qRgb(255, 0, 0), "Red", "红色"},
    {qRgb(0, 255, 0), "Lime", "浅绿色"},
    {qRgb(255, 255, 0), "Yellow", "黄色"},
    {qRgb(0, 0, 255), "Blue", "蓝色"},
    {qRgb(255, 0, 255), "Fuchsia", "紫红色"},
    {qRgb(0, 255, 255), "Aqua", "水绿色"},
    {qRgb(255, 255, 255), "White", "白色"},
};

const int kSwatchRight = 26;

/** Gives every item of the menu the owner-drawn size: at least 60 wide, the item height high. */
class ItemSizeStyle : public QProxyStyle
{
public:
    explicit ItemSizeStyle(TColorPopupMenu* menu)
        : m_menu(menu)
    { }

    QSize sizeFromContents(
        ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override
    {
        if (type != CT_MenuItem || widget != m_menu)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        int width = 60;
        if (m_menu->DisplayNames()) {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            const QString text = item ? item->text : QString();
            width = qMax(width, kSwatchRight + 2 + m_menu->fontMetrics().horizontalAdvance(text) + 4);
        }
        return QSize(width, m_menu->ItemHeight());
    }

private:
    TColorPopupMenu* m_menu;
};
} // namespace

TColorPopupMenu::TColorPopupMenu(QWidget* parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("TColorPopupMenu"));
    auto* style = new ItemSizeStyle(this);
    style->setParent(this);
    setStyle(style);
    loadNames();
    Loaded();
}

TColorPopupMenu::~TColorPopupMenu() = default;

void TColorPopupMenu::loadNames()
{
    FColorNames.clear();
    for (const ColorEntry& entry : kColors)
        FColorNames << QString::fromUtf8(FLanguage == cpChinese ? entry.chinese : entry.english);
    for (QAction* action : actions())
        action->setText(nameOfTag(action->data().toInt()));
}

void TColorPopupMenu::Loaded()
{
    clear();
    for (int tag = 0; tag < kColorCount; ++tag) {
        QAction* action = addAction(nameOfTag(tag));
        action->setData(tag);
        connect(action, &QAction::triggered, this, [this, tag] { itemClicked(tag); });
    }
    if (FDisplayCustom) {
        QAction* action = addAction(nameOfTag(-1));
        action->setData(-1);
        connect(action, &QAction::triggered, this, [this] { itemClicked(-1); });
    }
}

void TColorPopupMenu::setDisplayNames(bool value)
{
    FDisplayNames = value;
}

void TColorPopupMenu::setDisplayCustom(bool value)
{
    if (value == FDisplayCustom)
        return;
    FDisplayCustom = value;
    Loaded();
}

void TColorPopupMenu::setLanguage(TColorPopupLanguage language)
{
    FLanguage = language;
    loadNames();
}

QColor TColorPopupMenu::colorOfTag(int tag) const
{
    if (tag >= 0 && tag < kColorCount)
        return QColor(kColors[tag].rgb);
    return FCustomColor;
}

QString TColorPopupMenu::nameOfTag(int tag) const
{
    if (tag >= 0 && tag < FColorNames.size())
        return FColorNames.at(tag);
    return FLanguage == cpChinese ? QStringLiteral("定制...") : QStringLiteral("Customize...");
}

void TColorPopupMenu::itemClicked(int tag)
{
    if (tag >= 0 && tag < kColorCount) {
        FSelectedColor = colorOfTag(tag);
        emit OnSelectColor();
        return;
    }
    QColorDialog dialog(FCustomColor, parentWidget());
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return;
    FCustomColor = dialog.selectedColor();
    FSelectedColor = FCustomColor;
    emit OnSelectColor();
}

void TColorPopupMenu::paintEvent(QPaintEvent* event)
{
    QMenu::paintEvent(event);
    QPainter painter(this);
    for (QAction* action : actions()) {
        const QRect r = actionGeometry(action);
        if (!r.isValid() || !event->rect().intersects(r))
            continue;
        const bool selected = action == activeAction();
        const QColor ink = selected ? QColor(Qt::white) : QColor(Qt::black);
        painter.fillRect(
            r, selected ? palette().color(QPalette::Active, QPalette::Highlight) : palette().color(QPalette::Window));
        const int tag = action->data().toInt();
        const QRect swatch(QPoint(r.left() + 2, r.top() + 2),
            QPoint(FDisplayNames ? r.left() + kSwatchRight : r.right() - 2, r.bottom() - 2));
        painter.setPen(ink);
        painter.setBrush(colorOfTag(tag));
        painter.drawRect(swatch);
        if (FDisplayNames) {
            const QRect textRect(swatch.right() + 2, r.top(), r.right() - swatch.right() - 2, r.height());
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, nameOfTag(tag));
        }
    }
}
