#include "core/logic/UnitDM.h"
#include "platform/logic/Database.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QHash>
#include <QSqlQuery>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

struct Area
{
    QString city, code, province, post;
};

QList<Area> readCityXml(const QString& file, QString* error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open");
        return {};
    }
    QXmlStreamReader xml(&f);
    QList<Area> areas;
    if (!xml.readNextStartElement() || xml.name() != QStringLiteral("全国地级市")) {
        *error = QStringLiteral("no root");
        return {};
    }
    while (xml.readNextStartElement()) {
        if (xml.name() != QStringLiteral("Area")) {
            *error = xml.name().toString();
            return {};
        }
        Area a;
        while (xml.readNextStartElement()) {
            const QString name = xml.name().toString();
            const QString text = xml.readElementText();
            if (name == QStringLiteral("城市"))
                a.city = text;
            else if (name == QStringLiteral("区号"))
                a.code = text;
            else if (name == QStringLiteral("省份"))
                a.province = text;
            else if (name == QStringLiteral("邮编"))
                a.post = text;
            else
                *error = name;
        }
        areas.append(a);
    }
    if (xml.hasError())
        *error = xml.errorString();
    return areas;
}

} // namespace

class NumberOriginTest : public QObject
{
    Q_OBJECT
private slots:
    void knownPrefixes_data();
    void knownPrefixes();
    void unknownPrefixesLeaveTheValues_data();
    void unknownPrefixesLeaveTheValues();
    void missingOrDamagedFileShowsError003_data();
    void missingOrDamagedFileShowsError003();
    void fileIsOpenedReadOnly();
    void cityXmlHasEveryCity();
    void nowhereAgreesWithCityXml();
};

void NumberOriginTest::knownPrefixes_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QStringList>("values"); // province, city, post code, area code
    QTest::newRow("杭州") << QStringLiteral("1380571")
                          << QStringList {QStringLiteral("浙江"), QStringLiteral("杭州"), QStringLiteral("310000"),
                                 QStringLiteral("0571")};
    QTest::newRow("武汉") << QStringLiteral("1897100")
                          << QStringList {QStringLiteral("湖北"), QStringLiteral("武汉"), QStringLiteral("430000"),
                                 QStringLiteral("027")};
    QTest::newRow("北京") << QStringLiteral("1380000")
                          << QStringList {QStringLiteral("北京"), QStringLiteral("北京"), QStringLiteral("100000"),
                                 QStringLiteral("010")};
}

void NumberOriginTest::knownPrefixes()
{
    QFETCH(QString, prefix);
    QFETCH(QStringList, values);
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    QString province, city, post, code;
    QVERIFY(DM_ADOConn->GetMobileWhere(prefix, province, city, post, code));
    QCOMPARE((QStringList {province, city, post, code}), values);
    VERIFY_MESSAGES(messages);
}

void NumberOriginTest::unknownPrefixesLeaveTheValues_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::newRow("not allocated") << QStringLiteral("1000000");
    QTest::newRow("eleven digits") << QStringLiteral("13805710000");
    QTest::newRow("+86") << QStringLiteral("+861380");
    QTest::newRow("spaces") << QStringLiteral("138 057");
    QTest::newRow("letters") << QStringLiteral("abcdefg");
    QTest::newRow("empty") << QString();
    QTest::newRow("quote") << QStringLiteral("1' or '1'='1");
    QTest::newRow("statement") << QStringLiteral("1'; drop table MOBILEWHERE; --");
}

void NumberOriginTest::unknownPrefixesLeaveTheValues()
{
    QFETCH(QString, prefix);
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    QString province = QStringLiteral("p"), city = QStringLiteral("c"), post = QStringLiteral("z"),
            code = QStringLiteral("a");
    QVERIFY(!DM_ADOConn->GetMobileWhere(prefix, province, city, post, code));
    QCOMPARE((QStringList {province, city, post, code}),
        (QStringList {QStringLiteral("p"), QStringLiteral("c"), QStringLiteral("z"), QStringLiteral("a")}));
    QVERIFY(DM_ADOConn->GetMobileWhere(QStringLiteral("1380571"), province, city, post, code));
}

void NumberOriginTest::missingOrDamagedFileShowsError003_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("not a database") << QByteArray("MOBILEWHERE\n1380571,浙江,杭州\n").repeated(100);
}

void NumberOriginTest::missingOrDamagedFileShowsError003()
{
    QFETCH(QByteArray, content);
    AppFolder folder(QStringList {QStringLiteral("DudizURE.emp")});
    if (!content.isEmpty()) {
        QFile f(folder.file(QStringLiteral("nowhere.bd")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    ScriptedMessages messages;
    messages.expect(MsgIcon::Error, QStringLiteral("Error:003"));
    QVERIFY(folder.openDataModule());
    VERIFY_MESSAGES(messages);
    QCOMPARE(messages.shown().first().caption, QStringLiteral("提示"));
    QString province = QStringLiteral("p"), city, post, code;
    QVERIFY(!DM_ADOConn->GetMobileWhere(QStringLiteral("1380571"), province, city, post, code));
    QCOMPARE(province, QStringLiteral("p"));
    // The rest of the set-up went on.
    QVERIFY(DM_ADOConn->isConnected());
    QCOMPARE(DM_ADOConn->readDbVersion(), QStringLiteral("4.1"));
}

void NumberOriginTest::fileIsOpenedReadOnly()
{
    AppFolder folder;
    ScriptedMessages messages;
    QVERIFY(folder.openDataModule());
    const QSqlDatabase db = Db::connection(TDM_ADOConn::kNowhereConnectionName);
    QVERIFY(db.isOpen());
    QString error;
    QVERIFY(!Db::exec(db, QStringLiteral("delete from MOBILEWHERE"), {}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(Db::scalar(db, QStringLiteral("select count(*) from MOBILEWHERE")).toInt() > 300000);
}

void NumberOriginTest::cityXmlHasEveryCity()
{
    QString error;
    const QList<Area> areas = readCityXml(AppFolder::shippedFolder() + QStringLiteral("city.xml"), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(areas.size() >= 337); // 333 prefecture-level divisions and the four municipalities
    QSet<QString> provinces, names;
    QHash<QString, QString> firstForCode;
    for (const Area& a : areas) {
        QVERIFY2(!a.city.isEmpty() && !a.city.contains(QStringLiteral("市")), qPrintable(a.city));
        QVERIFY2(QRegularExpression(QStringLiteral("^0\\d{2,3}$")).match(a.code).hasMatch(), qPrintable(a.city));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{6}$")).match(a.post).hasMatch(), qPrintable(a.city));
        QVERIFY2(!names.contains(a.city), qPrintable(a.city));
        names.insert(a.city);
        provinces.insert(a.province);
        if (!firstForCode.contains(a.code))
            firstForCode.insert(a.code, a.city);
    }
    QCOMPARE(provinces.size(), 31);
    // Readers take the first entry of a code: the city the code belongs to.
    QCOMPARE(firstForCode.value(QStringLiteral("028")), QStringLiteral("成都"));
    QCOMPARE(firstForCode.value(QStringLiteral("029")), QStringLiteral("西安"));
    QCOMPARE(firstForCode.value(QStringLiteral("024")), QStringLiteral("沈阳"));
    QCOMPARE(firstForCode.value(QStringLiteral("0898")), QStringLiteral("海口"));
    QCOMPARE(firstForCode.value(QStringLiteral("0571")), QStringLiteral("杭州"));
    for (const char* city : {"襄阳", "三亚", "儋州", "毕节", "铜仁", "日喀则", "哈密", "延边朝鲜族自治州", "阿拉善盟"})
        QVERIFY2(names.contains(QString::fromUtf8(city)), city);
    // Merged away: 巢湖 into 合肥 (2011), 莱芜 into 济南 (2019).
    for (const char* gone : {"襄樊", "巢湖", "莱芜"})
        QVERIFY2(!names.contains(QString::fromUtf8(gone)), gone);
}

void NumberOriginTest::nowhereAgreesWithCityXml()
{
    QString error;
    QHash<QString, Area> byCity;
    for (const Area& a : readCityXml(AppFolder::shippedFolder() + QStringLiteral("city.xml"), &error))
        byCity.insert(a.city, a);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(Db::open(
        QStringLiteral("check"), AppFolder::shippedFolder() + QStringLiteral("nowhere.bd"), Db::OpenMode::ReadOnly));
    {
        QSqlQuery q = Db::query(Db::connection(QStringLiteral("check")),
            QStringLiteral("select distinct PROVINCE, CITY, POSTCODE, TELCODE from MOBILEWHERE"));
        int combinations = 0;
        while (q.next()) {
            ++combinations;
            const Area a = byCity.value(q.value(1).toString());
            QCOMPARE((QStringList {
                         q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}),
                (QStringList {a.province, a.city, a.post, a.code}));
        }
        QVERIFY(combinations > 300);
        const QSqlDatabase db = Db::connection(QStringLiteral("check"));
        QCOMPARE(Db::scalar(db,
                     QStringLiteral("select count(*) from MOBILEWHERE where length(MOBILETYPE) <> 7 "
                                    "or MOBILETYPE not glob '1[3-9][0-9][0-9][0-9][0-9][0-9]'"))
                     .toInt(),
            0);
    }
    Db::close(QStringLiteral("check"));
}

ORVANE_TEST_CLASS(NumberOriginTest)
#include "tst_numberorigin.moc"
