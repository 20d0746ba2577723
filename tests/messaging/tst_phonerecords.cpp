// The records of the phone downloads and the phone-book upload, and the files they are kept in, read back by
// xmllint and iconv.
#include "core/logic/UnitDM.h"
#include "customers/logic/PhoneBookUpload.h"
#include "messaging/logic/PhoneRecords.h"
#include "platform/logic/Database.h"
#include "tests/support/AppFolder.h"
#include "tests/support/Peers.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace PhoneRecords;

namespace {
// Takes bytes and not a QString, so that a row can also wrap bytes that are no UTF-8, such as ff
// fe.
QString b64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

// xmllint's complaint about a file, empty when it is well-formed.
QString xmllint(const QString& path)
{
    QString error;
    // Without --noout the tool would also print the document it has parsed; here only its
    // complaints matter.
    Peers::run(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path}, {}, &error);
    return error;
}
} // namespace

// Feeds single lines to the parsers and expects either the full record or nothing at all, then
// writes an accepted contact or message out again and parses it once more, so that writer and
// reader must agree. The files built from such records are judged by outside tools as well as by
// the program's own reader. The last slots cover the upload to the phone, from one contact up to a
// list drawn from the customer table. Slots ending in _data supply the rows for their namesakes.
class PhoneRecordsTest : public QObject
{
    Q_OBJECT
private slots:
    void contactLines_data();
    void contactLines();
    void smsLines_data();
    void smsLines();
    void callLines_data();
    void callLines();
    void filesAreEscapedGb18030();
    void uploadLines_data();
    void uploadLines();
    void uploadListFromTheCustomerList();
};

// Rows that must be refused leave the value columns empty, because contactLines returns before it
// fetches them. A field absent from an accepted line reads as an empty string.
void PhoneRecordsTest::contactLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("mobile");
    QTest::newRow("plain") << "<customname>张三</customname><mobileno>13900001111</mobileno>" << true << "张三"
                           << ""
                           << "13900001111";
    QTest::newRow("entities") << "<customname>O&apos;Neil &quot;老王&quot;</customname><companyname>A&amp;B &lt;C&gt;"
                                 "</companyname>"
                              << true << "O'Neil \"老王\""
                              << "A&B <C>"
                              << "";
    // Blanks around the number go, but those inside it and the hyphens stay: a contact's number is
    // kept as the phone formatted it, not reduced to digits.
    QTest::newRow("emoji and a formatted number") << "<customname>小明😀</customname><mobileno> +86 139-0000-1111 "
                                                     "</mobileno>"
                                                  << true << "小明😀"
                                                  << ""
                                                  << "+86 139-0000-1111";
    // An unknown element is passed over as long as a known one is present; by itself, as in the
    // row "no known field", it makes no contact.
    QTest::newRow("unknown elements ignored") << "<customname>李四</customname><photo>abc</photo>" << true << "李四"
                                              << ""
                                              << "";
    QTest::newRow("raw ampersand") << "<customname>A&B</customname>" << false << ""
                                   << ""
                                   << "";
    // A line cut off in the middle is refused whole, although the name before the cut is complete.
    // Half a contact is never returned.
    QTest::newRow("unclosed") << "<customname>张三</customname><mobileno>139" << false << ""
                              << ""
                              << "";
    QTest::newRow("no known field") << "<photo>abc</photo>" << false << ""
                                    << ""
                                    << "";
    QTest::newRow("nested element") << "<customname>张<b>三</b></customname>" << false << ""
                                    << ""
                                    << "";
    QTest::newRow("text outside the fields") << "junk<customname>张三</customname>" << false << ""
                                             << ""
                                             << "";
}

void PhoneRecordsTest::contactLines()
{
    QFETCH(QString, line);
    QFETCH(bool, ok);
    const std::optional<Contact> c = parseContactLine(line);
    QCOMPARE(bool(c), ok);
    if (!c)
        return;
    QFETCH(QString, name);
    QFETCH(QString, company);
    QFETCH(QString, mobile);
    QCOMPARE((*c)[CustomName], name);
    QCOMPARE((*c)[CompanyName], company);
    QCOMPARE((*c)[MobileNo], mobile);
    // Written again and read back, the same contact.
    QCOMPARE(parseContactLine(contactLine(*c)), c);
}

void PhoneRecordsTest::smsLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QDateTime>("time");
    // A local time with no milliseconds, so it can be compared exactly after a trip through text
    // that stops at seconds.
    const QDateTime t(QDate(2024, 1, 2), QTime(3, 4, 5));
    // The three values go into one arg call, which replaces the markers in a single pass; a
    // percent sign inside a value would not be taken for a marker.
    const auto line = [](const QString& info, const QString& sender, const QString& time) {
        return QStringLiteral("<smsinfo>%1</smsinfo><mobileno>%2</mobileno><smstime>%3</smstime>")
            .arg(info, sender, time);
    };
    QTest::newRow("emoji") << line(b64("您好😀 OK"), "+8613900001111", "2024-01-02 03:04:05") << true << "您好😀 OK"
                           << "+8613900001111" << t;
    // The same moment as a count of milliseconds must give the same local time as the written
    // form.
    QTest::newRow("epoch ms") << line(b64("x"), "10086", QString::number(t.toMSecsSinceEpoch())) << true << "x"
                              << "10086" << t;
    // The encoded text becomes YWJj, a line feed and ZGVmZ2g=. The break between the groups is
    // tolerated, whereas foreign characters such as the @ signs further down spoil the record.
    QTest::newRow("Base64 in lines") << line(b64("abcdefgh").insert(4, "\n"), "10086", "2024-01-02 03:04:05") << true
                                     << "abcdefgh"
                                     << "10086" << t;
    // A message may be empty, but a sender may not, as the row "no sender" shows.
    QTest::newRow("empty text") << line("", "10086", "2024-01-02 03:04:05") << true << ""
                                << "10086" << t;
    QTest::newRow("bad Base64") << line("@@@@", "10086", "2024-01-02 03:04:05") << false << ""
                                << "" << QDateTime();
    // The Base64 itself is correct here; the refusal comes from the two bytes it holds.
    QTest::newRow("not UTF-8") << line(b64("\xff\xfe"), "10086", "2024-01-02 03:04:05") << false << ""
                               << "" << QDateTime();
    QTest::newRow("no end of smsinfo") << "<smsinfo>" + b64("x") + "<mobileno>10086</mobileno>" << false << ""
                                       << "" << QDateTime();
    // The sender has to be a phone number as a whole; beginning with one is not enough.
    QTest::newRow("sender not a number") << line(b64("x"), "10086' or 1=1", "2024-01-02 03:04:05") << false << ""
                                         << "" << QDateTime();
    QTest::newRow("no sender") << line(b64("x"), "", "2024-01-02 03:04:05") << false << ""
                               << "" << QDateTime();
    QTest::newRow("bad time") << line(b64("x"), "10086", "yesterday") << false << ""
                              << "" << QDateTime();
    QTest::newRow("no time") << "<smsinfo>" + b64("x") + "</smsinfo><mobileno>10086</mobileno>" << false << ""
                             << "" << QDateTime();
}

void PhoneRecordsTest::smsLines()
{
    QFETCH(QString, line);
    QFETCH(bool, ok);
    const std::optional<SmsRecord> m = parseSmsLine(line);
    QCOMPARE(bool(m), ok);
    if (!m)
        return;
    QFETCH(QString, text);
    QFETCH(QString, sender);
    QFETCH(QDateTime, time);
    QCOMPARE(m->text, text);
    QCOMPARE(m->sender, sender);
    QCOMPARE(m->time, time);
    // The second reading goes through smsLine, so the text must survive being put back into Base64
    // and the time must keep its seconds.
    const std::optional<SmsRecord> again = parseSmsLine(smsLine(*m));
    QVERIFY(again);
    QCOMPARE(again->text, text);
    QCOMPARE(again->time, time);
}

void PhoneRecordsTest::callLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("duration");
    // The rows that are accepted name this one moment, as milliseconds or as ISO text, because
    // callLines compares them with a single fixed time.
    const QString ms = QString::number(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)).toMSecsSinceEpoch());
    QTest::newRow("received") << "<date=" + ms + "/><number=13900001111/><type=1/><duration=35/>" << true
                              << "13900001111" << 1 << "35";
    // Blanks are trimmed from the date and the number alike. The duration may be empty, but its
    // tag may not be missing, as the row "no duration" shows.
    QTest::newRow("blanks trimmed") << "<date= " + ms + " /><number= +8613900001111 /><type=2/><duration=/>" << true
                                    << "+8613900001111" << 2 << "";
    // -1 is let through as a number even though it has a minus sign, and it is kept as it came.
    QTest::newRow("withheld") << "<date=" + ms + "/><number=-1/><type=3/><duration=0/>" << true << "-1" << 3 << "0";
    QTest::newRow("ISO time") << "<date=2024-01-02T03:04:05/><number=10086/><type=2/><duration=5/>" << true << "10086"
                              << 2 << "5";
    QTest::newRow("locale time") << "<date=2024年1月2日/><number=10086/><type=2/><duration=5/>" << false << "" << 0
                                 << "";
    QTest::newRow("quote in number") << "<date=" + ms + "/><number=1' or '1'='1/><type=1/><duration=5/>" << false << ""
                                     << 0 << "";
    QTest::newRow("no duration") << "<date=" + ms + "/><number=10086/><type=1/>" << false << "" << 0 << "";
    QTest::newRow("letters in duration") << "<date=" + ms + "/><number=10086/><type=1/><duration=5s/>" << false << ""
                                         << 0 << "";
    // 100,000,000,000 ms after the start of 1970 falls in March 1973. The line is well formed, so
    // the refusal rests on the date alone.
    QTest::newRow("before 1990") << "<date=100000000000/><number=10086/><type=1/><duration=5/>" << false << "" << 0
                                 << "";
    QTest::newRow("not a call") << "bye" << false << "" << 0 << "";
}

void PhoneRecordsTest::callLines()
{
    QFETCH(QString, line);
    QFETCH(bool, ok);
    const std::optional<CallRecord> c = parseCallLine(line);
    QCOMPARE(bool(c), ok);
    if (!c)
        return;
    QFETCH(QString, number);
    QFETCH(int, type);
    QFETCH(QString, duration);
    QCOMPARE(c->number, number);
    QCOMPARE(c->type, type);
    QCOMPARE(c->duration, duration);
    QCOMPARE(c->time, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
}

// Writes the files into a temporary folder that removes itself, then has xmllint judge their form,
// iconv their encoding and readContacts their content. The first contact holds the difficult
// characters: both kinds of quotes, markup signs, a line end, and characters that take two UTF-16
// units in a QString.
void PhoneRecordsTest::filesAreEscapedGb18030()
{
    QTemporaryDir dir;
    Contact hard;
    hard[CustomName] = QStringLiteral("O'Neil \"老王\" 😀");
    hard[CompanyName] = QStringLiteral("A&B <C> 𠀀"); // a character outside GBK
    hard[MobileNo] = QStringLiteral("139 0000 1111");
    hard[Notes] = QStringLiteral("第一行\n第二行");
    Contact plain;
    plain[CustomName] = QStringLiteral("张三");
    plain[WorkTel] = QStringLiteral("0571-87654321");
    const QList<Contact> contacts {hard, plain};

    const QString book = dir.filePath(kPhoneBookFile);
    QVERIFY(writeContacts(book, contacts));
    // A well-formed file is not yet a correct one: this step would not notice characters replaced
    // by question marks, which is why the values are looked for below.
    QCOMPARE(xmllint(book), QString());
    // iconv reads the file as GB18030 and every value is there.
    QString error;
    // The conversion is left to iconv so that a mistake shared by the program's own writer and
    // reader cannot hide. It fails on bytes that are no GB18030.
    const QString utf8 = QString::fromUtf8(Peers::run(QStringLiteral("iconv"),
        {QStringLiteral("-f"), QStringLiteral("GB18030"), QStringLiteral("-t"), QStringLiteral("UTF-8"), book}, {},
        &error));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(utf8.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"GB18030\"?>")));
    QVERIFY(utf8.contains(QStringLiteral("A&amp;B &lt;C&gt; 𠀀")));
    QVERIFY(utf8.contains(QStringLiteral("O&apos;Neil &quot;老王&quot; 😀")));
    const ContactFile read = readContacts(book);
    QCOMPARE(read.status, ContactFile::Status::Read);
    // Compares whole contacts in order, so the line end in the notes and the blanks in the number
    // have to survive, and fields never set have to stay empty.
    QCOMPARE(read.contacts, contacts);

    const QString packet = dir.filePath(kPacketFile);
    QVERIFY(writePacket(packet, contacts));
    QCOMPARE(xmllint(packet), QString());

    const QString messages = dir.filePath(kMessagesFile);
    QVERIFY(writeMessages(messages, {{QStringLiteral("<&>😀"), QStringLiteral("10086"), QDateTime::currentDateTime()}}));
    QCOMPARE(xmllint(messages), QString());

    // Files that are no phone book say so.
    QFile other(dir.filePath(QStringLiteral("other.xml")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<downloadsms></downloadsms>");
    // Closing writes out what is still buffered; until then readContacts could find the file
    // incomplete.
    other.close();
    QCOMPARE(readContacts(other.fileName()).status, ContactFile::Status::WrongRoot);
    // Replaces the earlier book with one that has no contacts. It still has the right root, so the
    // answer is Empty and not WrongRoot or NoRoot.
    QVERIFY(writeContacts(book, {}));
    QCOMPARE(readContacts(book).status, ContactFile::Status::Empty);
    // Opening for writing alone truncates the file, so nothing of the earlier XML is left behind
    // the new text.
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("not xml");
    other.close();
    QCOMPARE(readContacts(other.fileName()).status, ContactFile::Status::NoRoot);
}

// The first character of the name becomes the last name and the rest the first name. An empty part
// or field gets no element at all, so a name of one character yields a last name alone.
void PhoneRecordsTest::uploadLines_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("web");
    QTest::addColumn<QString>("line");
    QTest::newRow("two characters") << "张三"
                                    << ""
                                    << ""
                                    << "<firstname>三</firstname><lastname>张</lastname>";
    QTest::newRow("one character") << "王"
                                   << ""
                                   << ""
                                   << "<lastname>王</lastname>";
    // The emoji is two UTF-16 units in a QString. A split after the first unit would tear it
    // apart, so the cut has to fall between whole characters.
    QTest::newRow("emoji first") << "😀明"
                                 << ""
                                 << ""
                                 << "<firstname>明</firstname><lastname>😀</lastname>";
    QTest::newRow("web without notes") << "A"
                                       << ""
                                       << "a&b.cn"
                                       << "<lastname>A</lastname><web>a&amp;b.cn</web>";
    // The note comes before the web address, and markup signs are escaped in both: the sign in x<y
    // turns into its entity.
    QTest::newRow("notes then web") << "A"
                                    << "x<y"
                                    << "w"
                                    << "<lastname>A</lastname><note>x&lt;y</note><web>w</web>";
}

void PhoneRecordsTest::uploadLines()
{
    QFETCH(QString, name);
    QFETCH(QString, notes);
    QFETCH(QString, web);
    QFETCH(QString, line);
    Contact c;
    c[CustomName] = name;
    c[Notes] = notes;
    c[Web] = web;
    // Set in each run although no expected line mentions it, so a birthday that slipped into the
    // upload would fail every row.
    c[Birthday] = QStringLiteral("2000-1-1"); // never sent
    QCOMPARE(uploadLine(c), line);
}

// Follows one customer from the table through PhoneBookUpload::write into a file and back through
// readUploadList. The data module has to be open before its connection is asked for.
void PhoneRecordsTest::uploadListFromTheCustomerList()
{
    AppFolder folder;
    QVERIFY(folder.openDataModule());
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    // The values are bound to the question marks, so the quotes in the company name need no
    // escaping in the statement.
    QVERIFY(Db::exec(db,
        "insert into S_CustomInfo (CustomName, CustomCompany, mobileNo, ContactTel, MyField11) values (?, ?, ?, ?, ?)",
        {QStringLiteral("老王😀"), QStringLiteral("A&B \"C\""), QStringLiteral("13900001111"),
            QStringLiteral("0571-87654321"), QStringLiteral("<重要>")}));
    const int id = Db::scalar(db, "select max(CustomId) from S_CustomInfo").toInt();
    const QString file = folder.file(PhoneBookUpload::kFileName);
    QVERIFY(PhoneBookUpload::write(db, {id}, file).ok);
    const ContactFile list = readUploadList(file);
    QCOMPARE(list.status, ContactFile::Status::Read);
    // QCOMPARE leaves the slot on a mismatch, which keeps first() below from being called on an
    // empty list.
    QCOMPARE(list.contacts.size(), 1);
    const Contact& c = list.contacts.first();
    QCOMPARE(c[CustomName], QStringLiteral("老王😀"));
    QCOMPARE(c[CompanyName], QStringLiteral("A&B \"C\""));
    QCOMPARE(c[MobileNo], QStringLiteral("13900001111"));
    // The hyphen of 0571-87654321 is gone: the work number goes into the list as digits, unlike in
    // the phone book file above, where it is kept.
    QCOMPARE(c[WorkTel], QStringLiteral("057187654321"));
    // MyField11 has to open the notes; what may follow it is left unchecked.
    QVERIFY(c[Notes].startsWith(QStringLiteral("<重要>")));
    folder.closeDataModule();
}

ORVANE_TEST_CLASS(PhoneRecordsTest)
#include "tst_phonerecords.moc"
