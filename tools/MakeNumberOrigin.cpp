// Makes the number-origin file "nowhere.bd" and the area table "city.xml" from libphonenumber's
// offline geocoder (Chinese descriptions of mobile prefixes and landline area codes) and the city
// table beside this file (names now in use, cities the geocoder does not tell apart, post codes).
// Usage: MakeNumberOrigin <NumberOriginCities.txt> <output folder>
#include "platform/logic/Database.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>
#include <QXmlStreamWriter>

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberOfflineGeocoder;
using i18n::phonenumbers::PhoneNumberUtil;

namespace {

QTextStream err(stderr);

struct City
{
    QString province;
    QString name;
    QString areaCode;
    QString postCode;
    bool primary = false; // first city named for its area code
};

struct Table
{
    QHash<QString, QString> renamed; // geocoder name -> name in use (also for merged cities)
    QList<City> added;
    QHash<QString, QString> areaCodes; // set by hand where the geocoder has none
    QHash<QString, QString> postCodes;
};

bool readTable(const QString& file, Table* table)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        err << "cannot read " << file << "\n";
        return false;
    }
    int lineNo = 0;
    while (!f.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if ((w[0] == QLatin1String("rename") || w[0] == QLatin1String("merge")) && w.size() == 3) {
            table->renamed.insert(w[1], w[2]);
        } else if (w[0] == QLatin1String("add") && w.size() == 4) {
            table->added.append({w[1], w[2], w[3], {}, false});
        } else if (w[0] == QLatin1String("code") && w.size() == 3) {
            table->areaCodes.insert(w[1], w[2]);
        } else if (w.size() == 2 && w[1].size() == 6) {
            table->postCodes.insert(w[0], w[1]);
        } else {
            err << file << ":" << lineNo << ": cannot read \"" << line << "\"\n";
            return false;
        }
    }
    return true;
}

// "浙江省杭州市" -> ("浙江", ["杭州"]); "辽宁省沈阳市、铁岭市" -> ("辽宁", ["沈阳", "铁岭"]); "中国" -> nothing.
bool splitDescription(const QString& description, QString* province, QStringList* cities)
{
    static const QStringList kMunicipalities {
        QStringLiteral("北京"), QStringLiteral("天津"), QStringLiteral("上海"), QStringLiteral("重庆")};
    static const QStringList kRegions {QStringLiteral("内蒙古"), QStringLiteral("广西"), QStringLiteral("西藏"),
        QStringLiteral("宁夏"), QStringLiteral("新疆")};
    for (const QString& m : kMunicipalities) {
        if (description == m || description == m + QStringLiteral("市")) {
            *province = m;
            *cities = {m};
            return true;
        }
    }
    QString rest;
    const qsizetype sheng = description.indexOf(QStringLiteral("省"));
    if (sheng > 0) {
        *province = description.left(sheng);
        rest = description.mid(sheng + 1);
    } else {
        for (const QString& r : kRegions) {
            if (description.startsWith(r)) {
                *province = r;
                rest = description.mid(r.size());
            }
        }
    }
    if (rest.isEmpty())
        return false;
    cities->clear();
    for (QString city : rest.split(QStringLiteral("、"), Qt::SkipEmptyParts)) {
        if (city.endsWith(QStringLiteral("市")))
            city.chop(1);
        cities->append(city);
    }
    return true;
}

std::string describe(const PhoneNumberOfflineGeocoder& geocoder, const std::string& nationalNumber)
{
    static const icu::Locale zh("zh", "CN");
    PhoneNumber number;
    number.set_country_code(86);
    number.set_national_number(std::stoull(nationalNumber));
    return geocoder.GetDescriptionForNumber(number, zh);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        err << "usage: MakeNumberOrigin <NumberOriginCities.txt> <output folder>\n";
        return 2;
    }
    Table table;
    if (!readTable(QString::fromLocal8Bit(argv[1]), &table))
        return 1;
    const QString outDir = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/');
    const auto inUse = [&](const QString& name) { return table.renamed.value(name, name); };

    PhoneNumberOfflineGeocoder geocoder;
    PhoneNumberUtil* util = PhoneNumberUtil::GetInstance();

    // Cities of the mobile prefixes: a seven-digit prefix padded to eleven digits.
    struct Prefix
    {
        QString prefix;
        QString city;
    };
    QList<Prefix> prefixes;
    QMap<QString, City> cities; // by name
    for (int p = 1300000; p <= 1999999; ++p) {
        const QString description = QString::fromStdString(describe(geocoder, std::to_string(p) + "0000"));
        QString province;
        QStringList names;
        if (!splitDescription(description, &province, &names))
            continue;
        const QString name = inUse(names.first());
        prefixes.append({QString::number(p), name});
        cities[name].province = province;
        cities[name].name = name;
    }

    // Area codes: 010, 020 to 029 and the three-digit codes, with a local number of 7 or 8 digits.
    QStringList codes {QStringLiteral("10")};
    for (int c = 20; c <= 29; ++c)
        codes << QString::number(c);
    for (int c = 300; c <= 999; ++c)
        codes << QString::number(c);
    QList<std::pair<QString, QStringList>> landlines;
    for (const QString& code : codes) {
        for (int length = 7; length <= 8; ++length) {
            const std::string national = code.toStdString() + "6" + std::string(length - 1, '1');
            PhoneNumber number;
            number.set_country_code(86);
            number.set_national_number(std::stoull(national));
            const auto type = util->GetNumberType(number);
            if (!util->IsValidNumber(number)
                || (type != PhoneNumberUtil::FIXED_LINE && type != PhoneNumberUtil::FIXED_LINE_OR_MOBILE))
                continue;
            QString province;
            QStringList names;
            if (splitDescription(QString::fromStdString(describe(geocoder, national)), &province, &names)) {
                for (QString& n : names)
                    n = inUse(n);
                landlines.append({QLatin1Char('0') + code, names});
                const QString& first = names.first();
                cities[first].province = province;
                cities[first].name = first;
            }
            break;
        }
    }
    for (const City& c : table.added)
        cities[c.name] = c;
    // A city takes the code for which it is named first, else one that lists it among others.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [code, names] : landlines) {
            for (qsizetype i = pass == 0 ? 0 : 1; i < (pass == 0 ? 1 : names.size()); ++i) {
                auto it = cities.find(names[i]);
                if (it != cities.end() && it->areaCode.isEmpty()) {
                    it->areaCode = code;
                    it->primary = pass == 0;
                }
            }
        }
    }
    bool complete = true;
    for (City& c : cities) {
        if (table.areaCodes.contains(c.name))
            c.areaCode = table.areaCodes.value(c.name);
        c.postCode = table.postCodes.value(c.name);
        if (c.areaCode.isEmpty() || c.postCode.isEmpty()) {
            err << "no " << (c.areaCode.isEmpty() ? "area code" : "post code") << " for " << c.province << " " << c.name
                << "\n";
            complete = false;
        }
    }
    for (const QString& name : table.postCodes.keys()) {
        if (!cities.contains(name))
            err << "post code of an unknown city: " << name << "\n";
    }
    if (!complete)
        return 1;

    // city.xml: by area code, the city named first for a code before the others that share it.
    QList<City> areas = cities.values();
    std::stable_sort(areas.begin(), areas.end(), [](const City& a, const City& b) {
        if (a.areaCode != b.areaCode)
            return a.areaCode < b.areaCode;
        return a.primary > b.primary;
    });
    QSaveFile xmlFile(outDir + QStringLiteral("city.xml"));
    if (!xmlFile.open(QIODevice::WriteOnly)) {
        err << "cannot write " << xmlFile.fileName() << "\n";
        return 1;
    }
    QXmlStreamWriter xml(&xmlFile);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("全国地级市"));
    for (const City& c : areas) {
        xml.writeStartElement(QStringLiteral("Area"));
        xml.writeTextElement(QStringLiteral("城市"), c.name);
        xml.writeTextElement(QStringLiteral("区号"), c.areaCode);
        xml.writeTextElement(QStringLiteral("省份"), c.province);
        xml.writeTextElement(QStringLiteral("邮编"), c.postCode);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (!xmlFile.commit()) {
        err << "cannot write " << xmlFile.fileName() << "\n";
        return 1;
    }

    // nowhere.bd: one row per seven-digit prefix.
    const QString bd = outDir + QStringLiteral("nowhere.bd");
    const QString partial = bd + QStringLiteral(".part");
    QFile::remove(partial);
    QString error;
    const QString conn = QStringLiteral("make");
    bool ok = Db::open(conn, partial, Db::OpenMode::Create, &error);
    QSqlDatabase db = Db::connection(conn);
    ok = ok && Db::exec(db, QStringLiteral("PRAGMA journal_mode=DELETE"), {}, &error)
        && Db::exec(db,
            QStringLiteral("create table MOBILEWHERE (MOBILETYPE text primary key, PROVINCE text, CITY text, "
                           "POSTCODE text, TELCODE text) without rowid"),
            {}, &error);
    if (ok) {
        Db::Transaction transaction(db);
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("insert into MOBILEWHERE values (?, ?, ?, ?, ?)"));
        for (const Prefix& p : prefixes) {
            const City& c = cities[p.city];
            insert.addBindValue(p.prefix);
            insert.addBindValue(c.province);
            insert.addBindValue(c.name);
            insert.addBindValue(c.postCode);
            insert.addBindValue(c.areaCode);
            if (!insert.exec()) {
                ok = false;
                error = p.prefix;
                break;
            }
        }
        ok = ok && transaction.commit();
    }
    ok = ok && Db::exec(db, QStringLiteral("VACUUM"), {}, &error);
    db = QSqlDatabase();
    Db::close(conn);
    if (!ok || (QFile::exists(bd) && !QFile::remove(bd)) || !QFile::rename(partial, bd)) {
        err << "cannot write " << bd << ": " << error << "\n";
        QFile::remove(partial);
        return 1;
    }
    QTextStream(stdout) << prefixes.size() << " prefixes, " << areas.size() << " cities\n";
    return 0;
}
