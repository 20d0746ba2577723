#include "core/logic/UnitDM.h"
#include "customers/logic/PhoneBookUpload.h"
#include "platform/logic/Database.h"
#include "platform/logic/Registry.h"
#include "platform/logic/TextCodec.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/TestMain.h"

#include <QXmlStreamReader>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

const QStringList kFieldNames {"birthday", "companyname", "position", "nickname", "customname", "nomaltel", "hometel",
    "worktel", "mobileno", "customfax", "street", "city", "state", "email", "web", "notes"};

using Row = QList<std::pair<QString, QString>>;

/** What a reader of the packet sees: its declared fields and each row's attributes in document order. */
struct Packet
{
    QStringList fields;
    QList<Row> rows;
    QString error;
};

Packet readPacket(const QString& text)
{
    Packet packet;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("FIELD")) {
            const QXmlStreamAttributes a = xml.attributes();
            if (a.value(QLatin1String("fieldtype")) != QLatin1String("string")
                || a.value(QLatin1String("WIDTH")) != QLatin1String("255"))
                packet.error = QStringLiteral("field type");
            packet.fields << a.value(QLatin1String("attrname")).toString();
        } else if (xml.name() == QLatin1String("ROW")) {
            Row row;
            for (const QXmlStreamAttribute& a : xml.attributes())
                row.append({a.name().toString(), a.value().toString()});
            packet.rows << row;
        }
    }
    if (xml.hasError())
        packet.error = xml.errorString();
    return packet;
}

Row expectedRow(const QStringList& values)
{
    Row row {{QStringLiteral("RowState"), QStringLiteral("4")}};
    for (int i = 0; i < kFieldNames.size(); ++i)
        row.append({kFieldNames[i], values.value(i)});
    return row;
}

} // namespace

class PhoneBookUploadTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void numberSlots_data();
    void numberSlots();
    void fileHoldsTheHeaderAndOneRowPerCustomer();
    void onlySkippedCustomersLeaveAnEmptyPacket();

private:
    std::unique_ptr<CustomerFixture> m_fx;
    int m_dir = 0;
};

void PhoneBookUploadTest::init()
{
    m_fx.reset();
    m_fx = std::make_unique<CustomerFixture>();
    m_dir = CustomerFixture::addDirectory(QStringLiteral("老客户"));
    ShortDateFormat::set(QStringLiteral("yyyy-M-d"));
}

void PhoneBookUploadTest::cleanup()
{
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    QVERIFY2(kept, qPrintable(problems));
}

void PhoneBookUploadTest::numberSlots_data()
{
    QTest::addColumn<QString>("contactTel");
    QTest::addColumn<QString>("areaCode");
    QTest::addColumn<QString>("worktel");
    QTest::addColumn<QString>("hometel");
    QTest::newRow("landline, mobile, a third dropped") << "8888-6666 13800001111 7777-1234"
                                                       << " 0571 "
                                                       << "057188886666"
                                                       << "13800001111";
    QTest::newRow("one number with its own area code") << "(010)6655-4433"
                                                       << "0571"
                                                       << "01066554433"
                                                       << "";
    QTest::newRow("no area code") << "88886666 77771234"
                                  << ""
                                  << "88886666"
                                  << "77771234";
    QTest::newRow("country code and too short pieces") << "+86 1234 13800001111"
                                                       << "021"
                                                       << "13800001111"
                                                       << "";
    QTest::newRow("five digits are a number") << "56789"
                                              << "0571"
                                              << "057156789"
                                              << "";
    QTest::newRow("numbers run together are too long") << "13800001111_66778899"
                                                       << "0571"
                                                       << ""
                                                       << "";
    QTest::newRow("between Chinese words") << "电话88886666手机13800001111"
                                           << "0571"
                                           << "057188886666"
                                           << "13800001111";
    QTest::newRow("no number") << "无"
                               << "0571"
                               << ""
                               << "";
    QTest::newRow("empty") << ""
                           << "0571"
                           << ""
                           << "";
}

void PhoneBookUploadTest::numberSlots()
{
    QFETCH(QString, contactTel);
    QFETCH(QString, areaCode);
    QFETCH(QString, worktel);
    QFETCH(QString, hometel);
    const PhoneBookUpload::NumberSlots numbers = PhoneBookUpload::numberSlots(contactTel, areaCode);
    QCOMPARE(numbers.nomaltel, QString());
    QCOMPARE(numbers.worktel, worktel);
    QCOMPARE(numbers.hometel, hometel);
}

void PhoneBookUploadTest::fileHoldsTheHeaderAndOneRowPerCustomer()
{
    using M = QVariantMap;
    const int boss = CustomerFixture::addCustomer(QStringLiteral("张&三<老板>"), m_dir,
        M {{"ContactTel", "8888-6666 13800001111 7777-1234"}, {"userDefField3", "0571"}, {"mobileNo", "13900002222"},
            {"CustomCompany", "He said \"hi\" & 'bye'"}, {"CustomPosition", "经理"}, {"MyField10", "小张"},
            {"CustomBirth", "1990-05-03 00:00:00"}, {"contactFax", "(0571)-8765-4321"},
            {"CompanyAddress", "文一路<1号>"}, {"CustomCity", "杭州"}, {"CustomProvince", "浙江"},
            {"ContactEmail", "boss@example.com"}, {"customweb", "http://example.com/?a=1&b=2"},
            {"MyField11", "爱好>茶"}, {"curDate", "2024-05-20 14:30:05"}});
    const int mobileOnly
        = CustomerFixture::addCustomer(QStringLiteral(" 李四 "), m_dir, M {{"mobileNo", "13700003333"}});
    const int blankName = CustomerFixture::addCustomer(QStringLiteral("   "), m_dir, M {{"mobileNo", "13600004444"}});
    const int noNumbers = CustomerFixture::addCustomer(QStringLiteral("王五"), m_dir, M {{"CustomCity", "宁波"}});
    const int textPhone = CustomerFixture::addCustomer(QStringLiteral("赵六"), m_dir, M {{"ContactTel", "见备注"}});
    const QString file = DM_ADOConn->getApplicationPath() + PhoneBookUpload::kFileName;
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'x'));
    old.close();

    const PhoneBookUpload::Written written
        = PhoneBookUpload::write(db(), {textPhone, blankName, boss, noNumbers, mobileOnly}, file);
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(written.rows, 3);
    QCOMPARE(written.skipped, 2);

    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count("\n"), bytes.count("\r\n"));
    QCOMPARE(bytes.count("\r"), bytes.count("\r\n"));
    // Chinese text in the legacy code page, not UTF-8.
    QVERIFY(bytes.contains(TextCodec::toGb18030(QStringLiteral("杭州"))));
    QVERIFY(!bytes.contains(QStringLiteral("杭州").toUtf8()));
    const QString text = TextCodec::fromGb18030(bytes);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), 24 + 3 + 2);

    QStringList header {
        "<?xml version=\"1.0\" standalone=\"yes\"?>", "<DATAPACKET Version=\"2.0\">", "<METADATA>", "\t<FIELDS>"};
    for (const QString& field : kFieldNames)
        header << QStringLiteral("\t\t<FIELD attrname=\"%1\" fieldtype=\"string\" WIDTH=\"255\"/>").arg(field);
    header << "\t</FIELDS>"
           << "\t<PARAMS/>"
           << "</METADATA>"
           << "<ROWDATA>";
    QCOMPARE(lines.mid(0, 24), header);
    QCOMPARE(lines.mid(27), (QStringList {"</ROWDATA>", "</DATAPACKET>"}));
    for (int i = 24; i < 27; ++i)
        QVERIFY2(lines[i].startsWith(QStringLiteral("\t<ROW RowState=\"4\" birthday=\"")) && lines[i].endsWith("\"/>"),
            qPrintable(lines[i]));
    // Escaped once: the raw line holds the entities, a reader gets the text back.
    QVERIFY(lines[25].contains(QStringLiteral("customname=\"张&amp;三&lt;老板&gt;\"")));
    QVERIFY(lines[25].contains(QStringLiteral("companyname=\"He said &quot;hi&quot; &amp; &apos;bye&apos;\"")));

    const Packet packet = readPacket(text);
    QVERIFY2(packet.error.isEmpty(), qPrintable(packet.error));
    QCOMPARE(packet.fields, kFieldNames);
    QCOMPARE(packet.rows.size(), 3);
    // In the order given; the skipped ones leave no row.
    QCOMPARE(packet.rows[0], expectedRow({"", "", "", "", "赵六", "", "", "", "", "", "", "", "", "", "", ""}));
    QCOMPARE(packet.rows[1],
        expectedRow({"1990-5-3", "He said \"hi\" & 'bye'", "经理", "小张", "张&三<老板>", "", "13800001111",
            "057188886666", "13900002222", "057187654321", "文一路<1号>", "杭州", "浙江", "boss@example.com",
            "http://example.com/?a=1&b=2", "爱好>茶[登记日期：2024-5-20 14:30:05]"}));
    QCOMPARE(
        packet.rows[2], expectedRow({"", "", "", "", " 李四 ", "", "", "", "13700003333", "", "", "", "", "", "", ""}));
}

void PhoneBookUploadTest::onlySkippedCustomersLeaveAnEmptyPacket()
{
    const int nobody = CustomerFixture::addCustomer(QString(), m_dir, QVariantMap {{"mobileNo", "13600004444"}});
    const int silent = CustomerFixture::addCustomer(QStringLiteral("王五"), m_dir);
    const QString file = DM_ADOConn->getApplicationPath() + PhoneBookUpload::kFileName;
    const PhoneBookUpload::Written written = PhoneBookUpload::write(db(), {nobody, silent}, file);
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(written.rows, 0);
    QCOMPARE(written.skipped, 2);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLatin1(in.readAll()).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 24 + 2 + 1);
    QCOMPARE(lines.mid(23), (QStringList {"<ROWDATA>", "</ROWDATA>", "</DATAPACKET>", ""}));
    const Packet packet = readPacket(lines.join(QStringLiteral("\r\n")));
    QVERIFY2(packet.error.isEmpty(), qPrintable(packet.error));
    QCOMPARE(packet.fields.size(), 16);
    QVERIFY(packet.rows.isEmpty());
}

ORVANE_TEST_CLASS(PhoneBookUploadTest)
#include "tst_phonebookupload.moc"
