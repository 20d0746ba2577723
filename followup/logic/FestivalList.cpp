#include "followup/logic/FestivalList.h"

#include "followup/logic/LunarCalendar.h"

#include <algorithm>

namespace {
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

bool rowLess(const FestivalRow& a, const FestivalRow& b)
{
    return a.text < b.text;
}

// Built-in rows: a four-digit key, one separator character and the name.
void loadBuiltIn(TFestivalList& list, int index, const QStringList& rows, int color)
{
    for (const QString& row : rows)
        list.addFestival(index, row.left(4), color, row.mid(5));
}
} // namespace

TFestivalList::TFestivalList()
{
    loadBuiltIn(*this, Solar, builtInSolar(), kRed);
    loadBuiltIn(*this, Lunar, builtInLunar(), kPurple);
    loadBuiltIn(*this, Week, builtInWeek(), kNavy);
}

bool TFestivalList::addFestival(int Index, const QString& fdate, int fcolor, const QString& fname)
{
    FestivalRows* list = nullptr;
    switch (Index) {
    case Solar:
        list = &m_solar;
        break;
    case Lunar:
        list = &m_lunar;
        break;
    case Week:
        list = &m_week;
        break;
    default:
        return false;
    }
    const QString name = fname.trimmed();
    if (fdate.isEmpty() || name.isEmpty())
        return false;
    const QString prefix = fdate + QLatin1Char('=');
    list->removeIf([&](const FestivalRow& row) { return row.text.startsWith(prefix); });
    insertSorted(*list, FestivalRow {prefix + name, fcolor});
    return true;
}

void TFestivalList::insertSorted(FestivalRows& list, const FestivalRow& row)
{
    list.insert(std::upper_bound(list.begin(), list.end(), row, rowLess), row);
}

void TFestivalList::assignRows(FestivalRows& list, const FestivalRows& rows)
{
    list = rows;
    std::stable_sort(list.begin(), list.end(), rowLess);
}

FestivalRows TFestivalList::plainRows(const QStringList& lines)
{
    FestivalRows rows;
    rows.reserve(lines.size());
    for (const QString& line : lines)
        rows.append(FestivalRow {line, 0});
    return rows;
}

void TFestivalList::Assign(const TFestivalList& other)
{
    m_solar = other.m_solar;
    m_lunar = other.m_lunar;
    m_week = other.m_week;
    m_solarMarks = other.m_solarMarks;
    m_lunarMarks = other.m_lunarMarks;
    m_weekMarks = other.m_weekMarks;
}

QString TFestivalList::lookUp(const FestivalRows& list, const QString& key, int* color)
{
    // Rows sort by their text, so the rows of a key follow the first one not below "key=".
    const QString prefix = key + QLatin1Char('=');
    const auto it = std::lower_bound(list.begin(), list.end(), FestivalRow {prefix, 0}, rowLess);
    if (it == list.end() || !it->text.startsWith(prefix))
        return {};
    if (color)
        *color = it->color;
    return it->text.mid(prefix.size());
}

int TFestivalList::markOf(const FestivalRows& list, const QString& key)
{
    const auto it = std::lower_bound(list.begin(), list.end(), FestivalRow {key, 0}, rowLess);
    if (it == list.end() || it->text != key)
        return kNoColor;
    return it->color;
}

QString TFestivalList::weekKeyFromStart(const QDate& date)
{
    return twoDigits(date.month()) + QString::number((date.day() - 1) / 7 + 1) + QString::number(date.dayOfWeek() % 7);
}

QString TFestivalList::weekKeyFromEnd(const QDate& date)
{
    return twoDigits(date.month()) + QString::number((date.daysInMonth() - date.day()) / 7 + 1 + 4)
        + QString::number(date.dayOfWeek() % 7);
}

QString TFestivalList::GetSolarFtv(const QDate& date, int* color) const
{
    if (color)
        *color = kNoColor;
    if (!date.isValid())
        return {};
    return lookUp(m_solar, twoDigits(date.month()) + twoDigits(date.day()), color);
}

QString TFestivalList::GetLunarFtv(const THzDate& date, int* color) const
{
    if (color)
        *color = kNoColor;
    return lookUp(m_lunar, twoDigits(date.Month) + twoDigits(date.Day), color);
}

QString TFestivalList::GetWeekFtv(const QDate& date, int* color) const
{
    if (color)
        *color = kNoColor;
    if (!date.isValid())
        return {};
    int fromStartColor = kNoColor;
    int fromEndColor = kNoColor;
    const QString fromStart = lookUp(m_week, weekKeyFromStart(date), &fromStartColor);
    const QString fromEnd = lookUp(m_week, weekKeyFromEnd(date), &fromEndColor);
    if (!fromEnd.isEmpty()) {
        if (color)
            *color = fromEndColor;
        return fromEnd;
    }
    if (color)
        *color = fromStartColor;
    return fromStart;
}

int TFestivalList::GetSolarMark(const QDate& date) const
{
    if (!date.isValid())
        return kNoColor;
    return markOf(m_solarMarks, twoDigits(date.month()) + twoDigits(date.day()));
}

int TFestivalList::GetLunarMark(const THzDate& date) const
{
    return markOf(m_lunarMarks, twoDigits(date.Month) + twoDigits(date.Day));
}

int TFestivalList::GetWeekMark(const QDate& date) const
{
    if (!date.isValid())
        return kNoColor;
    const int fromEnd = markOf(m_weekMarks, weekKeyFromEnd(date));
    return fromEnd != kNoColor ? fromEnd : markOf(m_weekMarks, weekKeyFromStart(date));
}

const QStringList& TFestivalList::builtInSolar()
{
    static const QStringList rows {
        QStringLiteral("0101*新年元旦"),
        QStringLiteral("0202 世界湿地日"),
        QStringLiteral("0207 国际声援南非日"),
        QStringLiteral("0210 国际气象节"),
        QStringLiteral("0212 国际足球比赛日"),
        QStringLiteral("0214 西方情人节"),
        QStringLiteral("0301 国际海豹日"),
        QStringLiteral("0303 全国爱耳日"),
        QStringLiteral("0308 国际妇女节"),
        QStringLiteral("0314 国际警察日"),
        QStringLiteral("0315 国际消费者权益日"),
        QStringLiteral("0317 中国国医节 国际航海日"),
        QStringLiteral("0321 世界儿歌日"),
        QStringLiteral("0322 世界水日"),
        QStringLiteral("0323 世界气象日"),
        QStringLiteral("0324 世界防治结核病日"),
        QStringLiteral("0325 全国中小学生安全教育日"),
        QStringLiteral("0330 巴勒斯坦国土日"),
        QStringLiteral("0401 愚人节 全国爱国卫生运动月(四月) 税收宣传月(四月)"),
        QStringLiteral("0407 世界卫生日"),
        QStringLiteral("0422 世界地球日"),
        QStringLiteral("0423 世界图书和版权日"),
        QStringLiteral("0424 亚非新闻工作者日"),
        QStringLiteral("0501*国际劳动节"),
        QStringLiteral("0504 中国五四青年节"),
        QStringLiteral("0505 碘缺乏病防治日"),
        QStringLiteral("0508 世界红十字日"),
        QStringLiteral("0512 国际护士节"),
        QStringLiteral("0515 国际家庭日"),
        QStringLiteral("0517 世界电信日"),
        QStringLiteral("0518 国际博物馆日"),
        QStringLiteral("0520 全国学生营养日"),
        QStringLiteral("0523 国际牛奶日"),
        QStringLiteral("0531 世界无烟日"),
        QStringLiteral("0601*国际儿童节"),
        QStringLiteral("0605 世界环境日"),
        QStringLiteral("0606 全国爱眼日"),
        QStringLiteral("0617 防治荒漠化和干旱日"),
        QStringLiteral("0623 国际奥林匹克日"),
        QStringLiteral("0625 全国土地日"),
        QStringLiteral("0626 国际反毒品日"),
        QStringLiteral("0701 香港回归纪念 中国共产党建党日 世界建筑日"),
        QStringLiteral("0702 国际体育记者日"),
        QStringLiteral("0707 七七事变 中国人民抗日战争纪念日"),
        QStringLiteral("0711 世界人口日"),
        QStringLiteral("0730 非洲妇女日"),
        QStringLiteral("0801 中国建军节"),
        QStringLiteral("0808 中国男子节(爸爸节)"),
        QStringLiteral("0815 日本正式宣布无条件投降日"),
        QStringLiteral("0903 抗日战争胜利纪念日"),
        QStringLiteral("0908 国际扫盲日 国际新闻工作者日"),
        QStringLiteral("0910*教师节"),
        QStringLiteral("0914 世界清洁地球日"),
        QStringLiteral("0916 国际臭氧层保护日"),
        QStringLiteral("0917 甲午海战(1894年)"),
        QStringLiteral("0918 国耻日 九·一八事变纪念日"),
        QStringLiteral("0920 国际爱牙日"),
        QStringLiteral("0927 世界旅游日"),
        QStringLiteral("1001 国际音乐日"),
        QStringLiteral("1002 国际和平与民主自由斗争日"),
        QStringLiteral("1004 世界动物日"),
        QStringLiteral("1008 世界视觉日"),
        QStringLiteral("1009 世界邮政日 万国邮联日"),
        QStringLiteral("1010 辛亥革命纪念日 世界精神卫生日"),
        QStringLiteral("1013 世界保健日 国际教师节"),
        QStringLiteral("1014 世界标准日"),
        QStringLiteral("1015 国际盲人节(白手杖节)"),
        QStringLiteral("1016 世界粮食日"),
        QStringLiteral("1017 世界消除贫困日"),
        QStringLiteral("1022 世界传统医药日"),
        QStringLiteral("1024 联合国日 世界发展信息日"),
        QStringLiteral("1031 世界勤俭日 万圣节"),
        QStringLiteral("1107 十月社会主义革命纪念日"),
        QStringLiteral("1108 中国记者日"),
        QStringLiteral("1109 全国消防安全宣传教育日"),
        QStringLiteral("1110 世界青年节"),
        QStringLiteral("1111 国际科学与和平周(本日所属的一周) 光棍节"),
        QStringLiteral("1114 世界糖尿病日"),
        QStringLiteral("1117 国际大学生节 世界学生节"),
        QStringLiteral("1220 澳门回归纪念日"),
        QStringLiteral("1121 世界问候日 世界电视日"),
        QStringLiteral("1129 国际声援巴勒斯坦人民国际日"),
        QStringLiteral("1201 世界艾滋病日"),
        QStringLiteral("1203 世界残疾人日"),
        QStringLiteral("1205 国际经济和社会发展志愿人员日"),
        QStringLiteral("1208 国际儿童电视日"),
        QStringLiteral("1209 世界足球日"),
        QStringLiteral("1210 世界人权日"),
        QStringLiteral("1212 西安事变纪念日"),
        QStringLiteral("1213 南京大屠杀(1937年)纪念日！紧记血泪史！"),
        QStringLiteral("1221 国际篮球日"),
        QStringLiteral("1224 平安夜"),
        QStringLiteral("1225*圣诞节"),
        QStringLiteral("1229 国际生物多样性日"),
    };
    return rows;
}

const QStringList& TFestivalList::builtInLunar()
{
    static const QStringList rows {
        QStringLiteral("0101*春节"),
        QStringLiteral("0115*元宵节 中国情人节"),
        QStringLiteral("0202 龙抬头节"),
        QStringLiteral("0505*端午节"),
        QStringLiteral("0707 七夕中国情人节"),
        QStringLiteral("0715 中元节"),
        QStringLiteral("0815*中秋节"),
        QStringLiteral("0909*重阳节"),
        QStringLiteral("1208 腊八节"),
        QStringLiteral("1223 灶君(祭灶)节"),
        QStringLiteral("1224 小年"),
        QStringLiteral("0100*除夕"),
    };
    return rows;
}

const QStringList& TFestivalList::builtInWeek()
{
    static const QStringList rows {
        QStringLiteral("0110 黑人日"),
        QStringLiteral("0150 世界麻风日"),
        QStringLiteral("0520 国际母亲节"),
        QStringLiteral("0530 全国助残日"),
        QStringLiteral("0630 父亲节"),
        QStringLiteral("0911 劳动节"),
        QStringLiteral("0932 国际和平日"),
        QStringLiteral("0940 国际聋人节 世界儿童日"),
        QStringLiteral("0950 世界海事日"),
        QStringLiteral("1011 国际住房日"),
        QStringLiteral("1013 国际减轻自然灾害日(减灾日)"),
        QStringLiteral("1144 感恩节"),
    };
    return rows;
}
