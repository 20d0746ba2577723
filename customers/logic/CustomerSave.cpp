#include "customers/logic/CustomerSave.h"

#include "core/logic/Pinyin.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace {
const QDateTime kNoEventTime(QDate(1900, 1, 1), QTime(0, 0));

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// A day of month and day in a year; 29 February falls on the 28th in a common year.
QDate dayInYear(int year, int month, int day)
{
    QDate d(year, month, day);
    if (!d.isValid() && month == 2 && day == 29)
        d = QDate(year, 2, 28);
    return d;
}
} // namespace

QString LengthFault::message() const
{
    return caption + QStringLiteral("最多只能填写") + QString::number(maxLength) + QStringLiteral("个字，现在是")
        + QString::number(length) + QStringLiteral("个字，请修改后再保存。");
}

namespace CustomerSave {

LengthFault firstTooLong(const CustomerRecord& record)
{
    const QStringList changed = record.modifiedColumns();
    for (const QString& column : changed) {
        const CustomerRecord::ColumnRule s = CustomerRecord::rule(column);
        if (s.kind != CustomerRecord::Kind::Text || s.maxLength <= 0)
            continue;
        // Characters as the user sees them: an emoji is one, not two.
        const int length = int(record.text(column).toUcs4().size());
        if (length > s.maxLength)
            return {s.name, s.caption, s.maxLength, length};
    }
    return {};
}

bool emailLooksValid(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^([\w-]+(\.[\w-]+)*@[\w-]+(\.[\w-]+)+\s*;\s*)+[\w-]+(\.[\w-]+)*@[\w-]+(\.[\w-]+)+\s*$|^[\w-]+(\.[\w-]+)*@[\w-]+(\.[\w-]+)+\s*$)"));
    return re.match(text).hasMatch();
}

void fillDefaults(CustomerRecord& record, const QDate& today)
{
    for (const char* column : {"CustomName", "CustomCompany"}) {
        if (record.text(QLatin1String(column)).isEmpty())
            record.setValue(QLatin1String(column), QStringLiteral(""));
    }
    for (const char* column : {"userDefField3", "postCode"}) {
        if (record.text(QLatin1String(column)).isEmpty())
            record.setValue(QLatin1String(column), QStringLiteral(" "));
    }
    if (!record.dateTime(QStringLiteral("AlarmDate")).isValid()) {
        const QDateTime registered = record.dateTime(QStringLiteral("curDate"));
        record.setValue(QStringLiteral("AlarmDate"), registered.isValid() ? registered : QDateTime(today, QTime(0, 0)));
    }
}

ReminderRequest birthdayReminder(
    const CustomerRecord& record, int customId, const QString& name, const QDate& today, const QString& dateFormat)
{
    ReminderRequest r;
    r.kind = CustomerReminder::Birthday;
    r.key = QString::number(customId);
    r.note = QStringLiteral("生日快乐！");
    r.begin = kNoEventTime;
    r.end = kNoEventTime;
    bool ok = false;
    r.advance = record.text(QStringLiteral("userDefField4")).trimmed().toInt(&ok);
    if (!ok)
        r.advance = 0;

    const QString kind = record.text(QStringLiteral("userDefField5"));
    const QDate birth = record.date(QStringLiteral("CustomBirth"));
    if (!birth.isValid() || (kind != kSolarReminder && kind != kLunarReminder))
        return r;

    const QTime from(0, 0, 1);
    const QTime to(0, 0, 30);
    if (kind == kSolarReminder) {
        QDate day = dayInYear(today.year(), birth.month(), birth.day());
        if (day < today)
            day = dayInYear(today.year() + 1, birth.month(), birth.day());
        r.begin = QDateTime(day, from);
        r.end = QDateTime(day, to);
        r.description = name + QStringLiteral(":生日快乐[公历") + birth.toString(dateFormat) + QLatin1Char(']');
        r.create = true;
        return r;
    }
    const CustomerCalendar* calendar = CustomerCalendar::instance();
    const LunarDay lunar = calendar ? calendar->lunarOf(birth) : LunarDay();
    const QString words = lunar.words;
    const QString hz = QStringLiteral("%1-%2-%3").arg(lunar.year).arg(lunar.month).arg(lunar.day);
    const QDate next = lunar.isEmpty() ? QDate() : calendar->nextLunarDay(today, hz, 0);
    // A birthday outside the lunar table has no lunar date: no reminder rather than a wrong one.
    if (!next.isValid())
        return r;
    r.begin = QDateTime(next, from);
    r.end = QDateTime(next, to);
    r.description = name + QStringLiteral("：生日快乐[农历") + words + QLatin1Char(']');
    r.hzDate = hz;
    r.create = true;
    return r;
}

QString lunarOutOfTable(const QDate& birth, const QString& dateFormat)
{
    return QStringLiteral("生日") + birth.toString(dateFormat)
        + QStringLiteral("不在农历表的范围内（农历1901年至2099年），无法设置农历生日提醒。");
}

ReminderRequest serviceEndReminder(const CustomerRecord& record, int customId)
{
    ReminderRequest r;
    r.kind = CustomerReminder::ServiceEnd;
    r.key = QString::number(customId);
    r.description = record.text(QStringLiteral("CustomName")) + QStringLiteral(":服务到期提醒");
    r.begin = kNoEventTime;
    r.end = kNoEventTime;
    const QDate end = record.date(QStringLiteral("endDate"));
    if (end.isValid()) {
        r.begin = QDateTime(end, QTime(0, 0, 0, 7));
        r.end = QDateTime(end, QTime(0, 0, 30, 7));
        r.create = true;
    }
    return r;
}

QStringList telephoneNumbers(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QStringList runs;
    for (auto it = digits.globalMatch(text); it.hasNext();)
        runs << it.next().captured(0);
    return runs;
}

bool attachCallRecords(const QSqlDatabase& db, int customId, const QString& mobile, const QString& telephone,
    bool byMobile, bool byTelephone, QString* error)
{
    if (byMobile && !mobile.isEmpty()) {
        if (!Db::exec(db,
                QStringLiteral("update S_TelRecord set CustomId = ? where CustomId = -1 and userDefField5 = ?"),
                {customId, mobile}, error))
            return false;
    }
    if (!byTelephone || telephone.isEmpty())
        return true;
    const QStringList numbers = telephoneNumbers(telephone);
    if (numbers.isEmpty())
        return true;
    const QSet<QString> wanted(numbers.cbegin(), numbers.cend());
    // A call's landline matches only as a whole number, alone or behind its area code.
    QString failure;
    QSqlQuery calls = Db::query(db,
        QStringLiteral("select TelRecordID, userDefField3, userDefField4 from S_TelRecord "
                       "where CustomId = -1 and length(userDefField4) > 0"),
        {}, &failure);
    if (!failure.isEmpty())
        return fail(error, failure);
    QVariantList ids;
    while (calls.next()) {
        const QString landline = telephoneNumbers(calls.value(2).toString()).join(QString());
        const QString area = telephoneNumbers(calls.value(1).toString()).join(QString());
        if (landline.isEmpty())
            continue;
        if (wanted.contains(landline) || (!area.isEmpty() && wanted.contains(area + landline)))
            ids << calls.value(0);
    }
    calls.finish();
    for (const QVariant& id : ids) {
        if (!Db::exec(db, QStringLiteral("update S_TelRecord set CustomId = ? where TelRecordID = ? and CustomId = -1"),
                {customId, id}, error))
            return false;
    }
    return true;
}

namespace {
bool writeRow(const QSqlDatabase& db, const CustomerRecord& record, int* customId, QString* error)
{
    // The columns the save fills in are written each time: an absent value on file becomes the default.
    QStringList columns = record.modifiedColumns();
    for (const char* filled : {"customname", "customcompany", "userdeffield3", "postcode", "alarmdate"}) {
        if (!columns.contains(QLatin1String(filled)))
            columns << QLatin1String(filled);
    }
    columns.removeAll(QStringLiteral("customid"));
    columns.removeAll(QStringLiteral("namepy"));
    columns.removeAll(QStringLiteral("companypy"));
    QVariantList values;
    for (const QString& c : columns)
        values << CustomerRecord::toDb(c, record.value(c));
    columns << QStringLiteral("NAMEPY") << QStringLiteral("COMPANYPY");
    values << searchInitials(record.text(QStringLiteral("CustomName")))
           << searchInitials(record.text(QStringLiteral("CustomCompany")));

    QString failure;
    if (record.isNew()) {
        const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','));
        QSqlQuery q = Db::query(db,
            QStringLiteral("insert into S_CustomInfo (%1) values (%2)").arg(columns.join(QLatin1Char(',')), marks),
            values, &failure);
        if (!failure.isEmpty())
            return fail(error, failure);
        *customId = q.lastInsertId().toInt();
        return *customId > 0 || fail(error, QStringLiteral("新客户没有得到编号。"));
    }
    QStringList sets;
    for (const QString& c : columns)
        sets << c + QStringLiteral(" = ?");
    values << record.customId();
    QSqlQuery q = Db::query(db,
        QStringLiteral("update S_CustomInfo set %1 where CustomId = ?").arg(sets.join(QStringLiteral(", "))), values,
        &failure);
    if (!failure.isEmpty())
        return fail(error, failure);
    if (q.numRowsAffected() != 1)
        return fail(error, QStringLiteral("该客户资料已经不存在。"));
    *customId = record.customId();
    return true;
}
} // namespace

Result save(const QSqlDatabase& db, CustomerRecord& record, const Request& request)
{
    Result result;
    CustomerRecord row = record;
    fillDefaults(row, request.today);

    const auto failWith = [&](const QString& error) {
        result.error = error;
        return result;
    };
    if (const LengthFault fault = firstTooLong(row); !fault.isEmpty())
        return failWith(fault.message());

    QString error;
    {
        Db::Transaction transaction(db);
        if (!transaction.isActive())
            return failWith(transaction.error());
        int id = -1;
        bool ok = writeRow(db, row, &id, &error);
        const QString name = row.text(QStringLiteral("CustomName"));
        const QString mobile = row.text(QStringLiteral("mobileNo")).trimmed();
        if (ok && request.marks.mobileChanged && !mobile.isEmpty()) {
            ok = Db::exec(db,
                QStringLiteral("update Receive_Sms set nodeName = ?, CustomName = ?, CustomCompany = ?, MobileType = ? "
                               "where mobileNo = ?"),
                {request.directoryName, name, row.text(QStringLiteral("CustomCompany")),
                    row.text(QStringLiteral("MobileType")), mobile},
                &error);
        }
        if (ok && request.marks.birthdayChanged && request.reminders) {
            const ReminderRequest birthday = birthdayReminder(row, id, name, request.today, request.dateFormat);
            ok = request.reminders(birthday, &error);
            // A lunar reminder was asked for and none could be made: the user hears of it.
            if (!birthday.create && row.text(QStringLiteral("userDefField5")) == kLunarReminder
                && row.date(QStringLiteral("CustomBirth")).isValid())
                result.notice = lunarOutOfTable(row.date(QStringLiteral("CustomBirth")), request.dateFormat);
        }
        if (ok && request.marks.serviceEndChanged && request.reminders)
            ok = request.reminders(serviceEndReminder(row, id), &error);
        if (ok) {
            ok = attachCallRecords(db, id, mobile, row.text(QStringLiteral("ContactTel")).trimmed(),
                request.marks.mobileChanged, request.marks.telChanged, &error);
        }
        if (ok && !transaction.commit()) {
            ok = false;
            error = transaction.error();
        }
        if (ok) {
            // The record is what is on file now, defaults of the table included.
            if (!row.load(db, id))
                row.markSaved(id);
            record = row;
            result.saved = true;
            return result;
        }
    }
    if (request.rolledBack)
        request.rolledBack();
    if (error.isEmpty())
        error = QStringLiteral("保存出错。");
    return failWith(error);
}

} // namespace CustomerSave
