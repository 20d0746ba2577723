// Draws the images of the main window (section buttons, icons, tiles, tray, reward marks) from the
// Oxygen icon theme (LGPL-3) into a folder; the results are committed under resources/images/main.
// Usage: DrawMainImages <oxygen theme base folder> <output folder>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cstdio>

namespace {

QString g_theme;
QString g_out;

QImage themeIcon(const QString& name, int size)
{
    QImage image(QStringLiteral("%1/%2x%2/%3.png").arg(g_theme).arg(size).arg(name));
    if (image.isNull()) {
        QImage larger(QStringLiteral("%1/64x64/%2.png").arg(g_theme, name));
        if (larger.isNull()) {
            std::fprintf(stderr, "missing icon %s\n", qPrintable(name));
            std::exit(1);
        }
        image = larger.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void save(const QImage& image, const QString& name)
{
    if (!image.save(g_out + QLatin1Char('/') + name + QStringLiteral(".png"))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
        std::exit(1);
    }
}

// The hover look of an icon: a soft halo behind a slightly brighter picture.
QImage hovered(const QImage& icon)
{
    QImage out(icon.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient halo(out.rect().center(), out.width() / 2.0);
    halo.setColorAt(0.0, QColor(255, 214, 90, 170));
    halo.setColorAt(1.0, QColor(255, 214, 90, 0));
    p.setBrush(halo);
    p.setPen(Qt::NoPen);
    p.drawEllipse(out.rect());
    QImage bright = icon;
    for (int y = 0; y < bright.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(bright.scanLine(y));
        for (int x = 0; x < bright.width(); ++x) {
            const int a = qAlpha(line[x]);
            const auto lift = [a](int c) { return qMin(a, c + (a - c) / 5); };
            line[x] = qRgba(lift(qRed(line[x])), lift(qGreen(line[x])), lift(qBlue(line[x])), a);
        }
    }
    p.drawImage(0, 0, bright);
    return out;
}

QFont uiFont(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

enum class ButtonState { Plain, Over, Click };

QImage sectionButton(const QString& text, const QString& iconName, ButtonState state)
{
    QImage out(150, 40, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient g(0, 0, 0, 40);
    QColor border;
    QColor ink;
    switch (state) {
    case ButtonState::Plain:
        g.setColorAt(0, QColor(250, 252, 255));
        g.setColorAt(1, QColor(206, 222, 242));
        border = QColor(142, 170, 206);
        ink = QColor(24, 52, 96);
        break;
    case ButtonState::Over:
        g.setColorAt(0, QColor(255, 250, 228));
        g.setColorAt(1, QColor(255, 214, 128));
        border = QColor(214, 160, 60);
        ink = QColor(96, 52, 0);
        break;
    case ButtonState::Click:
        g.setColorAt(0, QColor(62, 128, 214));
        g.setColorAt(1, QColor(18, 72, 156));
        border = QColor(10, 48, 112);
        ink = Qt::white;
        break;
    }
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0.5, 0.5, 149, 39), 7, 7);
    p.fillPath(shape, g);
    p.setPen(QPen(border, 1));
    p.drawPath(shape);
    p.drawImage(QRect(10, 6, 28, 28), themeIcon(iconName, 32));
    p.setPen(ink);
    p.setFont(uiFont(16, true));
    p.drawText(QRect(44, 0, 100, 40), Qt::AlignVCenter | Qt::AlignLeft, text);
    return out;
}

QImage diamond()
{
    QImage out(16, 16, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    const QPolygonF outline {{4, 2}, {12, 2}, {15, 6}, {8, 15}, {1, 6}};
    QLinearGradient g(0, 2, 0, 15);
    g.setColorAt(0, QColor(200, 240, 255));
    g.setColorAt(1, QColor(40, 140, 230));
    p.setBrush(g);
    p.setPen(QPen(QColor(20, 80, 160), 1));
    p.drawPolygon(outline);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1));
    p.drawLine(QPointF(1, 6), QPointF(15, 6));
    p.drawLine(QPointF(6, 2.5), QPointF(5, 6));
    p.drawLine(QPointF(5, 6), QPointF(8, 14));
    return out;
}

QImage coin()
{
    QImage out(16, 16, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(QPointF(6, 5), 10);
    g.setColorAt(0, QColor(255, 244, 160));
    g.setColorAt(1, QColor(214, 150, 20));
    p.setBrush(g);
    p.setPen(QPen(QColor(150, 96, 0), 1));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(QColor(150, 96, 0), 1.2));
    p.drawRect(QRectF(6, 6, 4, 4));
    return out;
}

// The tray and window icon; the locked one carries a padlock.
QImage trayIcon(bool locked)
{
    QImage out = themeIcon(QStringLiteral("apps/preferences-contact-list"), 32);
    if (locked) {
        QPainter p(&out);
        p.drawImage(QRect(14, 14, 18, 18), themeIcon(QStringLiteral("actions/system-lock-screen"), 22));
    }
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: DrawMainImages <oxygen base folder> <output folder>\n");
        return 2;
    }
    g_theme = QString::fromLocal8Bit(argv[1]);
    g_out = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(g_out);

    const struct
    {
        const char* name;
        const char* text;
        const char* icon;
    } sections[] = {
        {"custom", "客户管理", "apps/system-users"},
        {"sms", "短信平台", "devices/phone"},
        {"jxc", "进销存", "mimetypes/package-x-generic"},
        {"payout", "收支管理", "apps/calligrasheets"},
        {"other", "辅助工具", "apps/utilities-desktop-extra"},
    };
    for (const auto& s : sections) {
        const QString name = QString::fromLatin1(s.name);
        const QString text = QString::fromUtf8(s.text);
        const QString icon = QString::fromLatin1(s.icon);
        save(sectionButton(text, icon, ButtonState::Plain), name);
        save(sectionButton(text, icon, ButtonState::Over), name + QStringLiteral("over"));
        save(sectionButton(text, icon, ButtonState::Click), name + QStringLiteral("click"));
    }

    const struct
    {
        int tag;
        const char* icon;
    } icons[] = {
        {101, "apps/preferences-contact-list"},
        {102, "apps/kfind"},
        {103, "actions/view-conversation-balloon"},
        {104, "mimetypes/application-vnd.oasis.opendocument.chart"},
        {105, "places/network-workgroup"},
        {106, "apps/internet-telephony"},
        {107, "places/folder-blue"},
        {201, "devices/phone"},
        {202, "actions/user-group-new"},
        {203, "actions/mail-receive"},
        {204, "places/mail-folder-sent"},
        {205, "devices/smartphone"},
        {206, "apps/accessories-dictionary"},
        {207, "mimetypes/text-csv"},
        {401, "mimetypes/package-x-generic"},
        {402, "apps/utilities-file-archiver"},
        {403, "apps/accessories-calculator"},
        {404, "mimetypes/x-office-spreadsheet"},
        {405, "apps/kchart"},
        {406, "actions/document-preview"},
        {407, "apps/utilities-system-monitor"},
        {408, "apps/system-users"},
        {501, "apps/korg-todo"},
        {502, "apps/calligrasheets"},
        {503, "apps/calligrastage"},
        {504, "mimetypes/x-office-calendar"},
        {505, "apps/kspread"},
        {601, "apps/konversation"},
        {602, "places/mail-message"},
        {603, "devices/printer"},
        {604, "apps/preferences-desktop-printer"},
        {605, "apps/internet-web-browser"},
        {606, "apps/office-calendar"},
        {607, "apps/knotes"},
    };
    for (const auto& i : icons) {
        const QImage icon = themeIcon(QString::fromLatin1(i.icon), 64);
        save(icon, QStringLiteral("a%1").arg(i.tag));
        save(hovered(icon), QStringLiteral("a%1enter").arg(i.tag));
    }

    // The tiles of the top strip and the exit image.
    const struct
    {
        const char* name;
        const char* icon;
    } tiles[] = {
        {"tilein", "actions/call-start"},
        {"tileout", "devices/phone"},
        {"tilesms", "status/mail-queued"},
        {"tilesale", "apps/accessories-calculator"},
        {"tileschedule", "apps/office-calendar"},
    };
    for (const auto& t : tiles)
        save(themeIcon(QString::fromLatin1(t.icon), 32), QString::fromLatin1(t.name));
    save(themeIcon(QStringLiteral("actions/system-shutdown"), 32), QStringLiteral("exit"));

    save(diamond(), QStringLiteral("diamond"));
    save(coin(), QStringLiteral("money"));
    save(trayIcon(false), QStringLiteral("tray0"));
    save(trayIcon(true), QStringLiteral("tray1"));
    return 0;
}
