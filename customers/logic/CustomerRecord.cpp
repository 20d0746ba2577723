#include "customers/logic/CustomerRecord.h"

#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QSqlField>
#include <QSqlRecord>

#include <vector>

namespace {
using Kind = CustomerRecord::Kind;

const std::vector<CustomerRecord::ColumnRule>& rules()
{
    // Greatest lengths as the table defines them; the memo is limited by the card's editor.
    static const std::vector<CustomerRecord::ColumnRule> list = [] {
        std::vector<CustomerRecord::ColumnRule> s;
        const auto text = [&s](const char* name, int length, const char* caption) {
            s.push_back({QString::fromLatin1(name), Kind::Text, length, QString::fromUtf8(caption)});
        };
        const auto other = [&s](const char* name, Kind kind, const char* caption) {
            s.push_back({QString::fromLatin1(name), kind, 0, QString::fromUtf8(caption)});
        };
        other("CustomId", Kind::Integer, "客户编号");
        other("nodeId", Kind::Integer, "所属目录");
        text("MyDbField3", 255, "其它目录");
        text("CustomNo", 20, "客户编号");
        other("curDate", Kind::Date, "客户登记日期");
        text("CustomName", 40, "姓名");
        text("CustomSex", 6, "性别");
        text("CustomAge", 5, "年龄");
        text("customType", 16, "客户类型");
        text("CustomPosition", 250, "职务");
        text("CustomPart", 20, "部门");
        text("CustomCompany", 250, "单位名称");
        text("CompanyAddress", 250, "单位地址");
        text("customweb", 100, "主页");
        text("CustomWork", 20, "归属业务员");
        text("CUSTOMNATION", 200, "行业类型");
        text("MyField10", 255, "昵称");
        text("MyField11", 255, "客户关注");
        for (int i = 1; i <= 9; ++i) {
            s.push_back({QStringLiteral("MyField%1").arg(i), Kind::Text, 255, QStringLiteral("自定义字段%1").arg(i)});
        }
        text("CustomMemo", 4000, "客户备注");
        text("StrDef2", 255, "照片文件");
        text("mobileNo", 200, "手机");
        text("MobileType", 10, "手机类型");
        text("ContactTel", 100, "联系电话");
        text("contactFax", 100, "传真");
        text("ContactEmail", 100, "邮箱");
        text("userDefField1", 50, "QQ");
        text("userDefField2", 50, "MSN");
        text("StrDef3", 255, "淘宝旺旺");
        text("userDefField3", 50, "区号");
        text("CustomProvince", 50, "省份");
        text("CustomCity", 40, "城市");
        text("CUSTOMREGION", 200, "县/区");
        text("postCode", 10, "邮编");
        text("StrDef1", 255, "家庭住址");
        text("PersonId", 30, "身份证号");
        other("CustomBirth", Kind::Date, "公历生日");
        text("userDefField5", 50, "生日提醒");
        text("userDefField4", 50, "提前天数");
        other("BirthAlarm", Kind::Bool, "生日提醒");
        other("CnBirthYear", Kind::Integer, "农历年");
        other("CnBirthMonth", Kind::Integer, "农历月");
        other("CnBirthDay", Kind::Integer, "农历日");
        other("AlarmDate", Kind::Date, "最近交流日期");
        other("LastTraceDate", Kind::Date, "最后跟踪日期");
        other("LastSmsDate", Kind::Date, "最后短信日期");
        other("LastSaleDate", Kind::Date, "最后销售日期");
        other("LastEmailDate", Kind::Date, "最后邮件日期");
        other("LastDefDate1", Kind::Date, "");
        other("LastDefDate2", Kind::Date, "");
        other("LastDefDate3", Kind::Date, "");
        text("AlarmContent", 50, "会员卡类型");
        other("RemainMoney", Kind::Real, "目前金额");
        text("cardPass", 100, "扣款密码");
        other("NowPoint", Kind::Real, "目前积分");
        other("totalPoint", Kind::Real, "历史总积分");
        other("MyInt1", Kind::Integer, "销售价类型");
        other("MyInt2", Kind::Integer, "");
        other("MyInt3", Kind::Integer, "");
        other("intDef", Kind::Integer, "");
        other("RemainCount", Kind::Integer, "");
        other("realDef1", Kind::Real, "");
        other("realDef2", Kind::Real, "");
        other("SupplyMoney", Kind::Real, "");
        other("beginDate", Kind::Date, "服务期自");
        other("endDate", Kind::Date, "服务期至");
        other("fee", Kind::Real, "服务费");
        return s;
    }();
    return list;
}

const QHash<QString, int>& ruleIndex()
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const auto& s = rules();
        for (int i = 0; i < int(s.size()); ++i)
            h.insert(s[size_t(i)].name.toLower(), i);
        return h;
    }();
    return index;
}
} // namespace

CustomerRecord::CustomerRecord() = default;

QStringList CustomerRecord::columns(const QSqlDatabase& db)
{
    QStringList names;
    const QSqlRecord rec = db.record(QStringLiteral("S_CustomInfo"));
    for (int i = 0; i < rec.count(); ++i)
        names << rec.fieldName(i);
    return names;
}

CustomerRecord::ColumnRule CustomerRecord::rule(const QString& column)
{
    const auto it = ruleIndex().constFind(column.toLower());
    if (it == ruleIndex().constEnd())
        return {column, Kind::Text, 0, column};
    return rules()[size_t(*it)];
}

bool CustomerRecord::load(const QSqlDatabase& db, int customId, QString* error)
{
    QString failure;
    QSqlQuery q = Db::query(db, QStringLiteral("select * from S_CustomInfo where CustomId = ?"), {customId}, &failure);
    if (error)
        *error = failure;
    if (!failure.isEmpty() || !q.next())
        return false;
    m_fields.clear();
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        m_fields.setLoaded(rec.fieldName(i), fromDb(rec.fieldName(i), rec.value(i)));
    m_customId = customId;
    return true;
}

void CustomerRecord::clear()
{
    m_fields.clear();
    m_customId = -1;
}

QVariant CustomerRecord::value(const QString& column) const
{
    return m_fields.value(column);
}

QString CustomerRecord::text(const QString& column) const
{
    const QVariant v = value(column);
    if (rule(column).kind == Kind::Date) {
        const QDateTime d = v.toDateTime();
        return d.isValid() ? DbDates::text(d) : QString();
    }
    return v.isNull() ? QString() : v.toString();
}

QDateTime CustomerRecord::dateTime(const QString& column) const
{
    return DbDates::fromValue(value(column));
}

void CustomerRecord::setValue(const QString& column, const QVariant& value)
{
    m_fields.setValue(column, value);
}

QVariant CustomerRecord::savedValue(const QString& column) const
{
    return m_fields.savedValue(column);
}

QStringList CustomerRecord::modifiedColumns() const
{
    return m_fields.modifiedColumns();
}

void CustomerRecord::markSaved(int customId)
{
    m_customId = customId;
    m_fields.setValue(QStringLiteral("CustomId"), customId);
    m_fields.markSaved();
}

void CustomerRecord::revert()
{
    m_fields.revert();
}

bool CustomerRecord::sameValue(const QString& column, const QVariant& a, const QVariant& b)
{
    return FieldValues::same(rule(column).kind, a, b);
}

QVariant CustomerRecord::fromDb(const QString& column, const QVariant& raw)
{
    return FieldValues::fromDb(rule(column).kind, raw);
}

QVariant CustomerRecord::toDb(const QString& column, const QVariant& value)
{
    return FieldValues::toDb(rule(column).kind, value);
}
