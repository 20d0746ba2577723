#include "platform/FontNames.h"

#include <QFontComboBox>
#include <QFontDatabase>
#include <QList>
#include <QSet>

namespace FontNames {

namespace {

struct Kind
{
    QStringList windowsNames;
    QStringList families; // installed fonts of that kind, the preferred first
};

const QList<Kind>& kinds()
{
    // AR PL UMing and UKai come first: TrueType fonts whose radicals have glyphs of their own, so that a PDF's
    // text reads back as the characters written (a font that draws 角 and the radical ⾓ with one glyph makes PDF
    // readers give back the radical).
    static const QList<Kind> all = {
        {{QStringLiteral("宋体"), QStringLiteral("新宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
             QStringLiteral("仿宋"), QStringLiteral("仿宋_GB2312"), QStringLiteral("FangSong"),
             QStringLiteral("华文宋体"), QStringLiteral("STSong"), QStringLiteral("华文仿宋"),
             QStringLiteral("STFangsong")},
            {QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
                QStringLiteral("Noto Sans CJK SC")}},
        {{QStringLiteral("楷体"), QStringLiteral("楷体_GB2312"), QStringLiteral("KaiTi"), QStringLiteral("华文楷体"),
             QStringLiteral("STKaiti")},
            {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")}},
        {{QStringLiteral("黑体"), QStringLiteral("SimHei"), QStringLiteral("微软雅黑"),
             QStringLiteral("Microsoft YaHei"), QStringLiteral("幼圆"), QStringLiteral("YouYuan"),
             QStringLiteral("隶书"), QStringLiteral("LiSu"), QStringLiteral("华文细黑"), QStringLiteral("STXihei"),
             QStringLiteral("华文黑体"), QStringLiteral("STHeiti")},
            {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Micro Hei"),
                QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("AR PL UMing CN")}},
    };
    return all;
}

// The families installed here, read once. QFontDatabase::hasFamily() has fontconfig resolve every name it is asked
// as an alias, a whole font match each: thirty of them held up the start by 60 ms and more.
bool isInstalled(const QString& family)
{
    static const QSet<QString> installed = [] {
        QSet<QString> names;
        for (QString name : QFontDatabase::families()) {
            // A family offered by two foundries is listed as "Family [Foundry]".
            const qsizetype foundry = name.indexOf(QLatin1String(" ["));
            if (foundry > 0 && name.endsWith(QLatin1Char(']')))
                name.truncate(foundry);
            names.insert(name.toCaseFolded());
        }
        return names;
    }();
    return installed.contains(family.toCaseFolded());
}

} // namespace

QStringList substitutesOf(const QString& windowsName)
{
    QStringList installed;
    for (const Kind& kind : kinds()) {
        if (!kind.windowsNames.contains(windowsName, Qt::CaseInsensitive))
            continue;
        for (const QString& family : kind.families) {
            if (isInstalled(family))
                installed << family;
        }
    }
    return installed;
}

void install()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const Kind& kind : kinds()) {
        for (const QString& name : kind.windowsNames) {
            // A system that has the font itself keeps it.
            if (isInstalled(name))
                continue;
            const QStringList families = substitutesOf(name);
            if (!families.isEmpty())
                QFont::insertSubstitutions(name, families);
        }
    }
}

QFont documentFont(qreal pointSize)
{
    install();
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(pointSize);
    return font;
}

void showFamily(QFontComboBox* box, const QString& family)
{
    box->setCurrentFont(QFont(family));
    if (family.isEmpty() || box->currentText() == family)
        return;
    // A name the system does not list ("宋体" standing for another font): offered as it is.
    int at = box->findText(family, Qt::MatchFixedString);
    if (at < 0) {
        box->insertItem(0, family);
        at = 0;
    }
    box->setCurrentIndex(at);
}

} // namespace FontNames
