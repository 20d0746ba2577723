/*
 * Drives the waybill window and the Waybill functions beneath it, from the sender file and layout
 * files on disk to the words found in the resulting PDF. One field index links everything: 0 to 7
 * are the sender, 8 to 15 the recipient, and it selects the test text, the edit box, the place on
 * the page and the entry in texts(). A fresh ShopFixture serves each test; a message has to be
 * announced to it before the action that raises it. Layout files are written before the window is
 * built, since the window lists them as it opens, and ScriptedFileDialogs stands ready before
 * printing so that preview and file choice run unattended.
 */
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "platform/DataGrid.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/TextCodec.h"
#include "shop/BillPrinter.h"
#include "shop/EditGoodsSale.h"
#include "shop/ManGoodsSale.h"
#include "shop/PrintExpress.h"
#include "shop/PrintedForms.h"
#include "shop/ShopContext.h"
#include "shop/logic/SaleBill.h"
#include "shop/logic/Waybill.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

namespace {

// The sixteen texts in field order: none is part of another, so that each is found once on the page.
const QStringList kTexts {QStringLiteral("王小明"), QStringLiteral("萧山"), QStringLiteral("浙江省"),
    QStringLiteral("杭州市"), QStringLiteral("文三路100号"), QStringLiteral("小店商行"),
    QStringLiteral("0571-88886666"), QStringLiteral("13900001111"), QStringLiteral("李四"), QStringLiteral("朝阳"),
    QStringLiteral("河北省"), QStringLiteral("石家庄市"), QStringLiteral("中山路8号"), QStringLiteral("华东电器"),
    QStringLiteral("0311-66668888"), QStringLiteral("13800002222")};

// Left and top edge of a field's box in millimetres. For a right-aligned field x is still the left
// edge, so its text ends at x plus the box width.
struct Place
{
    double x;
    double y;
};

// Field i of the test layout: two columns of eight, 12 mm apart.
Place placeOf(int i)
{
    // Field 0 stands at 15, 15 and field 7 at 15, 99; field 8 starts the second column at 125, 15
    // and field 15 ends it at 125, 99. All of it fits the 230 x 127 mm page of writeLayout.
    return {i < 8 ? 15.0 : 125.0, 15.0 + (i % 8) * 12.0};
}

// A layout with the fields named (all sixteen when empty), the last recipient field right-aligned in a 60 mm box.
QString writeLayout(const QString& name, const QStringList& only = {}, const QString& background = {})
{
    // With zero offsets on each side the coordinates count from the corner of the paper, which is
    // what the position test compares against.
    QString text = QStringLiteral("[Page]\nWidth=230\nHeight=127\nLeft=0\nTop=0\nRight=0\nBottom=0\n");
    if (!background.isEmpty())
        text += QStringLiteral("Background=%1\n").arg(background);
    text += QStringLiteral("[Fields]\n");
    // Entries are numbered without gaps even when fields are left out, while the place still
    // follows the field's own index. With only fjrxm, sjrxm and sjrdz wanted, these become Field1
    // to Field3 but keep the places of indexes 0, 8 and 12.
    int n = 0;
    for (int i = 0; i < Waybill::fields().size(); ++i) {
        const QString field = Waybill::fields()[i].name;
        if (!only.isEmpty() && !only.contains(field))
            continue;
        const Place p = placeOf(i);
        // Field 15 becomes "Field16=...;125;99;11;;60;7;right" in a full layout; the others carry
        // width 0 and "left". The chained arg calls fill the lowest marker left each time, so
        // their order has to follow the numbers in the format.
        text += QStringLiteral("Field%1=%2;%3;%4;11;;%5;7;%6\n")
                    .arg(++n)
                    .arg(field)
                    .arg(p.x)
                    .arg(p.y)
                    .arg(i == 15 ? 60 : 0)
                    .arg(i == 15 ? QStringLiteral("right") : QStringLiteral("left"));
    }
    // The folder need not exist yet in a fresh shop, and opening a file for writing does not
    // create it.
    QDir().mkpath(TFPrintExpress::templateFolder());
    QFile f(TFPrintExpress::templateFolder() + name);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // UTF-8, as the file names and backgrounds used here are Chinese. The local QFile closes on
    // return, so the text is on disk before the caller goes on. An empty return value means the
    // file could not be opened.
    f.write(text.toUtf8());
    return f.fileName();
}

// Picks a layout by its file name as a user would. A failed check leaves only this helper: the
// test is marked as failed but its next lines still run.
void choose(TFPrintExpress* window, const QString& name)
{
    auto* list = child<QComboBox>(window, "CB_BillList");
    const int at = list->findText(name);
    QVERIFY2(at >= 0, qPrintable(name));
    list->setCurrentIndex(at);
    // setCurrentIndex does not emit activated, which QComboBox keeps for a choice made by the
    // user, so the signal is sent by hand.
    emit list->activated(at);
}

// Types one text into each of the sixteen boxes, found by the object name in the field table. A
// list shorter than the table clears the remaining boxes, because value() gives an empty string
// past the end.
void fill(TFPrintExpress* window, const QStringList& texts)
{
    for (int i = 0; i < Waybill::fields().size(); ++i) {
        auto* box = window->findChild<QLineEdit*>(Waybill::fields()[i].box);
        QVERIFY(box);
        // What the user types: textChanged fires as for typing (keyClicks takes Latin-1 only).
        box->setText(texts.value(i));
    }
}

// A missing or unreadable file gives the same empty result as an empty one, so callers compare
// with content that is not empty.
QByteArray contentOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

/** The waybill window: the sender kept in "Shipper.xml", the layouts of "快递单", and the fields on the page. */
class WaybillTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test function, and around each data row of one,
    // so no files or settings pass from row to row.
    void init();
    void cleanup();

    // A slot ending in _data supplies the rows for the slot of the same name without that ending;
    // Qt Test pairs them by name, so both have to be renamed together.
    void senderBlockRoundTripsBeyondGb2312();
    void legacyShipperFilesAreRead_data();
    void legacyShipperFilesAreRead();
    void hostileShipperFilesOpenTheWindowEmpty_data();
    void hostileShipperFilesOpenTheWindowEmpty();
    void eachFieldPrintsAtItsLayoutPosition();
    void layoutWithoutSomeFieldsPrintsTheOthers();
    void changedSenderIsRememberedAndAnUnchangedOneNotRewritten();
    void recipientTelephoneLength_data();
    void recipientTelephoneLength();
    void chosenLayoutIsRememberedAndAGoneOneLeavesNoChoice();
    void deletingAskesAndNeverLeavesTheFolder();
    void pdfOutputAndTheShippedLayouts();
    void pdfNameGetsItsExtensionAndAnExistingFileIsAsked();
    void longTextsStayInTheirBoxes_data();
    void longTextsStayInTheirBoxes();
    void formPictureShowsInThePreviewOnly();
    void openersHandTheCustomerOver();
    void modifyOpensTheChosenLayout();
    void aLayoutThatCannotBePrintedOpensNoPreview_data();
    void aLayoutThatCannotBePrintedOpensNoPreview();

private:
    // Held by pointer so that init can build a new shop and cleanup can end it at a chosen moment.
    // It is null between two tests.
    std::unique_ptr<ShopFixture> m_shop;
};

void WaybillTest::init()
{
    m_shop = std::make_unique<ShopFixture>();
}

void WaybillTest::cleanup()
{
    TFSearchPerson::clearWindows();
    TFEditPerson::setShop({});
    // No event loop runs here to carry out deleteLater, so those deletions are forced now, while
    // the shop the windows worked with still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Result and text are copied out first because the message record belongs to the shop. The
    // check waits until after the reset: a failing QVERIFY returns at once and would otherwise
    // leave the shop standing.
    const bool kept = m_shop->messages().verify();
    const QString problems = m_shop->messages().problems();
    m_shop.reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

// Checks the sender file in three ways: by reading it back, by its first bytes, and with Python's
// XML parser, so that a mistake shared by writer and reader would still show. The sender includes
// markup characters, both kinds of quote and an empty mobile number.
void WaybillTest::senderBlockRoundTripsBeyondGb2312()
{
    // 喆 and 𠀋 have no GB2312 code; the file keeps them.
    const QStringList sender {QStringLiteral("陈喆"), QStringLiteral("𠀋城"), QStringLiteral("广东省"),
        QStringLiteral("深圳市"), QStringLiteral("福田区<1号> & \"A\"座"), QStringLiteral("O'Neil 商行"),
        QStringLiteral("0755-1234"), QString()};
    const QString file = ShopContext::appPath() + QStringLiteral("Shipper.xml");
    QString error;
    QVERIFY2(Waybill::writeShipper(file, sender, &error), qPrintable(error));
    // A failed read turns into an empty list, so it shows as a plain mismatch with the eight
    // values.
    QCOMPARE(Waybill::readShipper(file).value_or(QStringList()), sender);
    QVERIFY(contentOf(file).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // An independent reader sees the same elements.
    QByteArray out;
    QVERIFY(ShopFixture::python(QStringLiteral("import sys, xml.etree.ElementTree as E\n"
                                               "r = E.parse(sys.argv[1]).getroot()\n"
                                               "sys.stdout.buffer.write(('|'.join([r.tag, r[0].tag] + "
                                               "[(c.text or '') for c in r[0]])).encode('utf-8'))\n"),
        {file}, &out));
    // Root tag, block tag and eight values give ten parts. The empty mobile number leaves a
    // trailing bar, which shows that its element is written even without a text.
    QCOMPARE(QString::fromUtf8(out),
        (QStringList {QStringLiteral("发件人信息"), QStringLiteral("MyNode")} + sender).join(QLatin1Char('|')));
    // No sender block: nothing read.
    QFile other(file);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("<?xml version=\"1.0\"?><root><MyNode/></root>");
    other.close();
    // The file is sound XML, yet the result has to be "no value" rather than eight empty strings.
    // The same goes for a file that does not exist.
    QVERIFY(!Waybill::readShipper(file));
    QVERIFY(!Waybill::readShipper(file + QStringLiteral(".none")));
}

void WaybillTest::legacyShipperFilesAreRead_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::newRow("gb2312") << QStringLiteral("gb2312");
    QTest::newRow("gbk") << QStringLiteral("gbk");
    QTest::newRow("gb18030") << QStringLiteral("gb18030");
}

// Python encodes the file in the row's charset and names that charset in the XML declaration. The
// reader is checked alone first and then through a window, which has to be built after the file
// exists because it loads the sender as it opens.
void WaybillTest::legacyShipperFilesAreRead()
{
    QFETCH(QString, encoding);
    const QString file = ShopContext::appPath() + QStringLiteral("Shipper.xml");
    // Written by another program, as older versions left it.
    QVERIFY(ShopFixture::python(
        QStringLiteral(
            "import sys\n"
            "names = ['发件人姓名','始发地','发件省份','发件城市','发件地址','发件单位','发件人电话','发件人手机']\n"
            "values = ['张三','宁波','浙江省','宁波市','中山东路1号','海曙百货','0574-8765','13700001234']\n"
            "body = ''.join('<%s>%s</%s>' % (n, v, n) for n, v in zip(names, values))\n"
            "text = '<?xml version=\"1.0\" encoding=\"%s\"?>\\r\\n<发件人信息><MyNode>%s</MyNode></发件人信息>'"
            " % (sys.argv[2].upper(), body)\n"
            "open(sys.argv[1], 'wb').write(text.encode(sys.argv[2]))\n"),
        {file, encoding}));
    const QStringList expected {QStringLiteral("张三"), QStringLiteral("宁波"), QStringLiteral("浙江省"),
        QStringLiteral("宁波市"), QStringLiteral("中山东路1号"), QStringLiteral("海曙百货"),
        QStringLiteral("0574-8765"), QStringLiteral("13700001234")};
    QCOMPARE(Waybill::readShipper(file).value_or(QStringList()), expected);
    TFPrintExpress window;
    // Switched off throughout for windows that a test owns itself, on the stack or through its own
    // delete, so that closing one does not also free it.
    window.setFreeOnClose(false);
    QCOMPARE(window.texts().mid(0, 8), expected);
}

void WaybillTest::hostileShipperFilesOpenTheWindowEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("cause"); // after the file's name
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<发件人信息><MyNode><发件人姓名>";
    const QByteArray tail = "</发件人姓名><始发地>宁波</始发地></MyNode></发件人信息>\n";
    // A million elements inside the sender's name brought the program down as the window opened.
    QTest::newRow("nested a million deep") << head + QByteArray("<a>").repeated(1000000) + "张三"
            + QByteArray("</a>").repeated(1000000) + tail
                                           << " 超过64 KB，不是本程序写的文件。";
    // 5,000 opening tags of three bytes and 5,000 closing tags of four make 35,000 bytes. That
    // stays below the 64 KB limit, so this row gets past the size check and has to be stopped by
    // the parsing itself.
    QTest::newRow("nested within the size") << head + QByteArray("<a>").repeated(5000) + "张三"
            + QByteArray("</a>").repeated(5000) + tail
                                            << " 已损坏（第2行）。";
    QTest::newRow("not a sender block") << QByteArray("<?xml version=\"1.0\"?><root><MyNode/></root>")
                                        << " 不是发件人信息。";
    // Bytes that are no XML at all get the same message as XML with a foreign root, without a line
    // number.
    QTest::newRow("not XML") << QByteArray("\x01\x02PK") << " 不是发件人信息。";
}

// Each bad file has to be refused by the reader with an exact message, and then by the window with
// one warning that carries the same text. The window still opens, with an empty sender.
void WaybillTest::hostileShipperFilesOpenTheWindowEmpty()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, cause);
    const QString file = ShopContext::appPath() + QStringLiteral("Shipper.xml");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(content);
    out.close();
    QString error;
    QVERIFY(!Waybill::readShipper(file, &error));
    const QString refusal = QStringLiteral("文件 ") + QDir::toNativeSeparators(file) + cause;
    QCOMPARE(error, refusal);
    // Announced before the window is built, since the warning appears during construction.
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("发件人信息无法读取，请重新填写。\r\n") + refusal);
    QElapsedTimer clock;
    clock.start();
    TFPrintExpress window;
    window.setFreeOnClose(false);
    // The clock runs across the construction, so the two seconds include refusing the file; a
    // reader that worked through the seven million bytes of nested tags first could exceed them.
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(window.texts().mid(0, 8), QStringList(8));
    // The file stays as it was until the user prints with a sender.
    QCOMPARE(QFileInfo(file).size(), qint64(content.size()));
}

// Prints the full layout to the preview and compares where each text lies in the PDF with the
// place written to the layout. Millimetres are turned into PDF points, so the 230 x 127 mm page
// should measure about 652 x 360.
void WaybillTest::eachFieldPrintsAtItsLayoutPosition()
{
    writeLayout(QStringLiteral("测试.ini"));
    TFPrintExpress window;
    window.setFreeOnClose(false);
    choose(&window, QStringLiteral("测试.ini"));
    fill(&window, kTexts);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    // Message boxes that were not announced are answered with OK here, as this test is about
    // positions only.
    m_shop->messages().allowOthers(mrOk);
    QVERIFY(window.printClick());
    QCOMPARE(dialogs.previewFiles.size(), 1);
    const QString pdf = dialogs.previewFiles[0];
    QCOMPARE(PdfTools::pages(pdf), 1);
    const QSizeF page = PdfTools::pageSize(pdf);
    QVERIFY2(std::abs(page.width() - PdfTools::points(230)) < 1 && std::abs(page.height() - PdfTools::points(127)) < 1,
        qPrintable(QStringLiteral("%1 x %2").arg(page.width()).arg(page.height())));
    for (int i = 0; i < kTexts.size(); ++i) {
        const PdfTools::Word w = PdfTools::find(pdf, kTexts[i]);
        QVERIFY2(!w.text.isEmpty(), qPrintable(kTexts[i]));
        const Place p = placeOf(i);
        // The right-aligned field 15 is measured at its right edge: 125 + 60 = 185 mm. The other
        // fields are measured at their left edge.
        const double x = i == 15 ? w.box.right() : w.box.left();
        const double wantedX = PdfTools::points(i == 15 ? p.x + 60 : p.x);
        QVERIFY2(std::abs(x - wantedX) < 2.5,
            qPrintable(QStringLiteral("%1: x %2, expected %3").arg(kTexts[i]).arg(x).arg(wantedX)));
        // The vertical tolerance is a little wider than the horizontal one: 3.5 points are about
        // 1.2 mm, 2.5 points about 0.9 mm.
        QVERIFY2(std::abs(w.box.top() - PdfTools::points(p.y)) < 3.5,
            qPrintable(
                QStringLiteral("%1: y %2, expected %3").arg(kTexts[i]).arg(w.box.top()).arg(PdfTools::points(p.y))));
    }
}

void WaybillTest::layoutWithoutSomeFieldsPrintsTheOthers()
{
    writeLayout(
        QStringLiteral("部分.ini"), {QStringLiteral("sjrxm"), QStringLiteral("sjrdz"), QStringLiteral("fjrxm")});
    TFPrintExpress window;
    window.setFreeOnClose(false);
    choose(&window, QStringLiteral("部分.ini"));
    fill(&window, kTexts);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    QVERIFY(window.printClick());
    const QString text = PdfTools::text(dialogs.previewFiles.value(0));
    for (int i = 0; i < kTexts.size(); ++i) {
        // The three fields named in the layout, by index: fjrxm is 0, sjrxm 8 and sjrdz 12.
        // Comparing with this flag checks both directions, so a text that is not in the layout
        // must be absent from the page.
        const bool placed = i == 0 || i == 8 || i == 12;
        // The expected text is brought to Unicode form KC before the search, so that compatibility
        // variants of a character in either string do not count as a difference.
        QVERIFY2(text.contains(kTexts[i].normalized(QString::NormalizationForm_KC)) == placed, qPrintable(kTexts[i]));
    }
    // A field whose box is empty prints nothing, the others still print.
    window.findChild<QLineEdit*>(QStringLiteral("cxTE_sjdz"))->clear();
    QVERIFY(window.printClick());
    const QString second = PdfTools::text(dialogs.previewFiles.value(1));
    QVERIFY(second.contains(QStringLiteral("李四")));
    QVERIFY(!second.contains(QStringLiteral("中山路8号")));
}

void WaybillTest::changedSenderIsRememberedAndAnUnchangedOneNotRewritten()
{
    writeLayout(QStringLiteral("测试.ini"));
    const QString file = ShopContext::appPath() + QStringLiteral("Shipper.xml");
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    {
        // The block ends the first window's life, so that the one below is a true reopening that
        // has only the disk and the saved settings to go by.
        TFPrintExpress window;
        window.setFreeOnClose(false);
        choose(&window, QStringLiteral("测试.ini"));
        fill(&window, kTexts);
        // Typed but not printed: nothing is kept yet.
        QVERIFY(!QFile::exists(file));
        // Printing, not typing, is what stores the sender.
        QVERIFY(window.printClick());
    }
    QCOMPARE(Waybill::readShipper(file).value_or(QStringList()), kTexts.mid(0, 8));
    // The next opening shows the sender; the recipient is empty.
    QStringList kept;
    {
        TFPrintExpress window;
        window.setFreeOnClose(false);
        kept = window.texts();
        // Printing with the sender unchanged leaves the file as it is.
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner));
        // No layout is chosen in this window, and printing without one is refused, so success also
        // shows that the earlier choice came back. The file is read-only meanwhile, so printing
        // has to manage without writing it.
        QVERIFY(window.printClick());
        QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    QCOMPARE(kept.mid(0, 8), kTexts.mid(0, 8));
    QCOMPARE(kept.mid(8), QStringList(8));
    QCOMPARE(dialogs.previewFiles.size(), 2);
}

void WaybillTest::recipientTelephoneLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("printed");
    // Thirty characters are the longest telephone accepted and thirty-one the first refused.
    QTest::newRow("30") << 30 << true;
    QTest::newRow("31") << 31 << false;
}

void WaybillTest::recipientTelephoneLength()
{
    QFETCH(int, length);
    QFETCH(bool, printed);
    writeLayout(QStringLiteral("测试.ini"));
    TFPrintExpress window;
    window.setFreeOnClose(false);
    // The arguments follow the recipient's field order, index 8 to 15, so the telephone is the
    // seventh.
    window.setSjr(QStringLiteral("李四"), {}, {}, {}, {}, {}, QString(length, QLatin1Char('8')), {});
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    // No layout chosen yet.
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("请选择快递单模板！"));
    // The layout is checked before the telephone: even the row with 31 characters gets only the
    // message about the missing layout here.
    QVERIFY(!window.printClick());
    choose(&window, QStringLiteral("测试.ini"));
    if (!printed)
        m_shop->messages().expect(MsgIcon::None, QStringLiteral("收件人电话太长了，可能超出了打印长度，请检查。"));
    // A telephone that is too long stops the printing altogether; no preview opens after the
    // message.
    QCOMPARE(window.printClick(), printed);
    QCOMPARE(dialogs.previewFiles.size(), printed ? 1 : 0);
}

void WaybillTest::chosenLayoutIsRememberedAndAGoneOneLeavesNoChoice()
{
    const QString a = writeLayout(QStringLiteral("A快递.ini"));
    writeLayout(QStringLiteral("B快递.ini"));
    {
        TFPrintExpress window;
        window.setFreeOnClose(false);
        auto* list = child<QComboBox>(&window, "CB_BillList");
        // An unset choice has to be -1 although the list has entries, because a user who overlooks
        // the list would otherwise print on whichever layout comes first.
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(list->count(), 2);
        // Choosing is enough for the layout to be remembered; nothing is printed in this test.
        choose(&window, QStringLiteral("A快递.ini"));
    }
    {
        TFPrintExpress window;
        window.setFreeOnClose(false);
        QCOMPARE(child<QComboBox>(&window, "CB_BillList")->currentText(), QStringLiteral("A快递.ini"));
    }
    QVERIFY(QFile::remove(a));
    TFPrintExpress window;
    window.setFreeOnClose(false);
    auto* list = child<QComboBox>(&window, "CB_BillList");
    // With the remembered layout gone the window must not fall back to the one that is left.
    QCOMPARE(list->currentIndex(), -1);
    QCOMPARE(list->count(), 1);
    // "刷新(&R)" lists a layout added meanwhile.
    writeLayout(QStringLiteral("C快递.ini"));
    // The window does not watch the folder: the list still held one entry until the refresh.
    window.findChild<QAction*>(QStringLiteral("N_Refresh"))->trigger();
    QCOMPARE(list->count(), 2);
}

// Covers the name check, the missing choice, the answers No and Yes, and a list entry that points
// outside the folder. The question shows the full path, and the list drops the entry once its file
// is gone.
void WaybillTest::deletingAskesAndNeverLeavesTheFolder()
{
    for (const char* name : {"a.ini", "b/c.ini", "b\\c.ini", "..", "."})
        QCOMPARE(Waybill::isPlainName(QString::fromLatin1(name)), QByteArray(name) == "a.ini");
    const QString file = writeLayout(QStringLiteral("旧模板.ini"));
    TFPrintExpress window;
    window.setFreeOnClose(false);
    QAction* remove = window.findChild<QAction*>(QStringLiteral("N_Delete"));
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("请选择要删除的快递单模板！"));
    remove->trigger();
    choose(&window, QStringLiteral("旧模板.ini"));
    m_shop->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除快递单模板：%1？").arg(file), mrNo);
    // Called directly rather than through the action, as only the method returns whether a file
    // was deleted.
    QVERIFY(!window.deleteClick());
    QVERIFY(QFile::exists(file));
    m_shop->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除快递单模板：%1？").arg(file), mrYes);
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("删除完成。"));
    QVERIFY(window.deleteClick());
    QVERIFY(!QFile::exists(file));
    auto* list = child<QComboBox>(&window, "CB_BillList");
    QCOMPARE(list->count(), 0);
    // A name with a folder part never reaches the disk, whatever put it in the list.
    const QString outside = ShopContext::appPath() + QStringLiteral("Shipper.xml");
    // A real file is put there, so that its survival means something.
    QVERIFY(Waybill::writeShipper(outside, kTexts.mid(0, 8)));
    list->addItem(QStringLiteral("../Shipper.xml"));
    list->setCurrentIndex(0);
    // Only the warning is announced, no question: the name is refused before the user is asked to
    // confirm.
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("“../Shipper.xml”不是快递单模板文件的名称，不能删除。"));
    QVERIFY(!window.deleteClick());
    QVERIFY(QFile::exists(outside));
}

void WaybillTest::pdfOutputAndTheShippedLayouts()
{
    QDir().mkpath(TFPrintExpress::templateFolder());
    // The layouts are copied into the test shop and then read from there, as the window would read
    // them. QFile::copy fails if the target exists, so this relies on the fresh folder of each
    // test.
    const QStringList shipped = Waybill::templates(AppFolder::shippedFolder() + QStringLiteral("快递单"));
    QVERIFY(shipped.size() >= 2);
    for (const QString& name : shipped)
        QVERIFY(QFile::copy(
            AppFolder::shippedFolder() + QStringLiteral("快递单/") + name, TFPrintExpress::templateFolder() + name));
    TFPrintExpress window;
    window.setFreeOnClose(false);
    fill(&window, kTexts);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    for (const QString& name : shipped) {
        choose(&window, name);
        const QString pdf = m_shop->folder().file(name + QStringLiteral(".pdf"));
        // Answers the next file dialog with this path. Each queued path serves one pdfClick, so
        // after the loop none is left and the last call counts as cancelled.
        dialogs.queueFile(pdf);
        m_shop->messages().expect(MsgIcon::Information, QStringLiteral("快递单已保存到“%1”。").arg(pdf));
        QVERIFY(window.pdfClick());
        // Every field of a shipped layout is on its page, inside the paper.
        const QSizeF page = PdfTools::pageSize(pdf);
        for (const QString& text : kTexts) {
            const PdfTools::Word w = PdfTools::find(pdf, text);
            QVERIFY2(!w.text.isEmpty(), qPrintable(name + QLatin1Char(' ') + text));
            QVERIFY2(QRectF(QPointF(), page).contains(w.box), qPrintable(name + QLatin1Char(' ') + text));
        }
    }
    // Cancelled: nothing written, no message.
    QVERIFY(!window.pdfClick());
}

// The extension is added after the file dialog has returned, so the dialog cannot have asked about
// the file that would really be replaced. The window has to look for the completed name itself,
// which this test checks with both answers.
void WaybillTest::pdfNameGetsItsExtensionAndAnExistingFileIsAsked()
{
    QDir().mkpath(TFPrintExpress::templateFolder());
    const QString layout = QStringLiteral("通用快递单.ini");
    QVERIFY(QFile::copy(
        AppFolder::shippedFolder() + QStringLiteral("快递单/") + layout, TFPrintExpress::templateFolder() + layout));
    TFPrintExpress window;
    window.setFreeOnClose(false);
    fill(&window, kTexts);
    choose(&window, layout);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    // A name typed without its extension is written as a PDF file of that name.
    const QString typed = m_shop->folder().file(QStringLiteral("张三运单"));
    const QString pdf = typed + QStringLiteral(".pdf");
    dialogs.queueFile(typed);
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("快递单已保存到“%1”。").arg(pdf));
    QVERIFY(window.pdfClick());
    QVERIFY(!QFile::exists(typed));
    QVERIFY(!PdfTools::find(pdf, kTexts.first()).text.isEmpty());
    // The same name again: the PDF it would replace is asked about, and No leaves it as it was.
    QFile mark(pdf);
    QVERIFY(mark.open(QIODevice::WriteOnly));
    // Four bytes that are no PDF serve as a marker: still there after No, and replaced by a
    // readable page after Yes.
    mark.write("kept");
    mark.close();
    dialogs.queueFile(typed);
    m_shop->messages().expect(MsgIcon::Question, QStringLiteral("该文件已经存在，覆盖吗？"), mrNo);
    QVERIFY(!window.pdfClick());
    QCOMPARE(contentOf(pdf), QByteArray("kept"));
    dialogs.queueFile(typed);
    m_shop->messages()
        .expect(MsgIcon::Question, QStringLiteral("该文件已经存在，覆盖吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("快递单已保存到“%1”。").arg(pdf));
    QVERIFY(window.pdfClick());
    QVERIFY(!PdfTools::find(pdf, kTexts.first()).text.isEmpty());
}

void WaybillTest::longTextsStayInTheirBoxes_data()
{
    // The shipped "通用快递单.ini": the recipient's telephone in a 40 mm box at 136 mm (the mobile at 180 mm), his
    // address in 84 x 13 mm at 136, 48 mm.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRectF>("boxMm");
    QTest::addColumn<bool>("whole");
    // The telephone box ends at 176 mm, four millimetres before the mobile number begins, so a
    // text that is not shrunk would run into its neighbour.
    const QRectF phone(136, 64, 40, 7);
    const QRectF address(136, 48, 84, 13);
    QTest::newRow("30-character telephone, shrunk")
        << 14 << QStringLiteral("0311-55553333转8001/8002/800391") << phone << true;
    QTest::newRow("telephone of digits alone")
        << 14 << QStringLiteral("057188886666800180028003800499") << phone << true;
    QTest::newRow("long address, shrunk")
        << 12 << QStringLiteral("广东省深圳市南山区科技园南区高新南七道十二号软件产业基地四栋B座一千二百零八室前台代收")
        << address << true;
    // 400 copies of one character do not fit even at the smallest size, so the end is cut and
    // replaced by "...".
    QTest::newRow("address beyond the least size, cut") << 12 << QString(400, QChar(0x5E7F)) << address << false;
}

// Prints one overlong text to a PDF file and to the preview. In both it has to stay inside its
// box, complete or visibly cut, and its pieces have to lie at the same places.
void WaybillTest::longTextsStayInTheirBoxes()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QRectF, boxMm);
    QFETCH(bool, whole);
    const QString layout = QStringLiteral("通用快递单.ini");
    QDir().mkpath(TFPrintExpress::templateFolder());
    QVERIFY(QFile::copy(
        AppFolder::shippedFolder() + QStringLiteral("快递单/") + layout, TFPrintExpress::templateFolder() + layout));
    TFPrintExpress window;
    window.setFreeOnClose(false);
    QStringList texts = kTexts;
    texts[field] = text;
    fill(&window, texts);
    choose(&window, layout);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    // Paper (a PDF file) and the print preview draw it alike.
    const QString paper = m_shop->folder().file(QStringLiteral("paper.pdf"));
    dialogs.queueFile(paper);
    m_shop->messages().expect(MsgIcon::Information, QStringLiteral("快递单已保存到“%1”。").arg(paper));
    QVERIFY(window.pdfClick());
    QVERIFY(window.printClick());
    const QString preview = dialogs.previewFiles.value(0);
    const QRectF box(PdfTools::points(boxMm.x()), PdfTools::points(boxMm.y()), PdfTools::points(boxMm.width()),
        PdfTools::points(boxMm.height()));
    // The PDF is read word by word and the pieces are joined without blanks, so blanks are removed
    // from the expected text too. An address wrapped over several lines is put together again in
    // this way.
    const QString plain = QString(text).remove(QLatin1Char(' '));
    QList<QRectF> boxes;
    for (const QString& pdf : {paper, preview}) {
        QString drawn;
        QList<QRectF> seen;
        for (const PdfTools::Word& w : PdfTools::words(pdf)) {
            // The other fields' texts are short and none is part of this one.
            if (!plain.contains(w.text) && !w.text.endsWith(QStringLiteral("...")))
                continue;
            QVERIFY2(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(w.box),
                qPrintable(QStringLiteral("%1 %2 at %3,%4 %5x%6")
                               .arg(pdf, w.text)
                               .arg(w.box.x())
                               .arg(w.box.y())
                               .arg(w.box.width())
                               .arg(w.box.height())));
            drawn += w.text;
            seen << w.box;
        }
        if (whole)
            QCOMPARE(drawn, plain);
        else
            QVERIFY2(drawn.endsWith(QStringLiteral("...")) && drawn.size() < plain.size(), qPrintable(drawn));
        // The first pass, over the PDF file, stores the boxes; the second, over the preview,
        // compares with them.
        if (boxes.isEmpty())
            boxes = seen;
        else
            QCOMPARE(seen, boxes);
    }
    // The fields beside it are still read whole.
    for (int i : {9, 13, 15})
        QVERIFY2(!PdfTools::find(paper, texts[i]).text.isEmpty(), qPrintable(texts[i]));
}

// Shows first that the form picture can be drawn, by painting into a PDF with the picture switched
// on, and then that the window's own PDF does without it. Without the first half, a picture that
// failed to load would pass as correctly left out.
void WaybillTest::formPictureShowsInThePreviewOnly()
{
    QImage form(230, 127, QImage::Format_RGB32);
    form.fill(QColor(255, 230, 230));
    QDir().mkpath(TFPrintExpress::templateFolder());
    QVERIFY(form.save(TFPrintExpress::templateFolder() + QStringLiteral("表格.png")));
    const QString file = writeLayout(QStringLiteral("带底图.ini"), {}, QStringLiteral("表格.png"));
    const std::optional<SaleBill::Layout> layout = SaleBill::readLayout(file);
    QVERIFY(layout);
    // The layout names the picture without a folder; reading it resolves the name against the
    // folder of the layout file.
    QCOMPARE(layout->background, TFPrintExpress::templateFolder() + QStringLiteral("表格.png"));
    // The preview's pages are drawn as pictures; files and paper by the PDF engine.
    QPrinter screen(QPrinter::HighResolution);
    QPrintPreviewWidget preview(&screen);
    bool previewSeen = false;
    connect(&preview, &QPrintPreviewWidget::paintRequested, this, [&](QPrinter* p) {
        QPainter painter(p);
        previewSeen = BillPrinter::isPreview(painter);
    });
    // Runs the paint handler before it returns, so the flag can be checked on the next line.
    preview.updatePreview();
    QVERIFY(previewSeen);
    const QString withPicture = m_shop->folder().file(QStringLiteral("with.pdf"));
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(withPicture);
    // Page size and full-page mode are set before a painter starts on the printer, because the
    // first page takes them over at that moment.
    BillPrinter::applyPage(&pdf, *layout);
    pdf.setFullPage(true);
    {
        // The PDF is complete only once the painter has ended, so the block closes before the file
        // is read.
        QPainter painter(&pdf);
        QVERIFY(!BillPrinter::isPreview(painter));
        BillPrinter::paintFields(painter, &pdf, *layout, Waybill::values(kTexts), true);
    }
    QCOMPARE(PdfTools::images(withPicture), 1);
    // The window's PDF carries the texts alone.
    TFPrintExpress window;
    window.setFreeOnClose(false);
    choose(&window, QStringLiteral("带底图.ini"));
    fill(&window, kTexts);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    const QString out = m_shop->folder().file(QStringLiteral("out.pdf"));
    dialogs.queueFile(out);
    m_shop->messages().allowOthers(mrOk);
    QVERIFY(window.pdfClick());
    QCOMPARE(PdfTools::images(out), 0);
    QVERIFY(PdfTools::text(out).contains(QStringLiteral("李四")));
}

// Opens the waybill from the customer card, the customer picker, the sale entry, the sales list
// and the customer list. Each way has to bring the same eight recipient texts.
void WaybillTest::openersHandTheCustomerOver()
{
    Db::exec(ShopFixture::db(), QStringLiteral("insert into S_ClassType (prentId, NodeName) values (0, '客户')"));
    Db::exec(ShopFixture::db(),
        QStringLiteral("insert into S_CustomInfo (nodeId, CustomName, CustomCity, CustomProvince, CompanyAddress, "
                       "CustomCompany, ContactTel, mobileNo) values (1, ?, ?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("赵六"), QStringLiteral("温州市"), QStringLiteral("浙江省"), QStringLiteral("人民路5号"),
            QStringLiteral("温州鞋业"), QStringLiteral("0577-5555"), QStringLiteral("13600006666")});
    const int customer = ShopFixture::value(QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt();
    // The customer has a single city, which fills two of the recipient's fields: the place at
    // index 1 and the city at index 3.
    const QStringList expected {QStringLiteral("赵六"), QStringLiteral("温州市"), QStringLiteral("浙江省"),
        QStringLiteral("温州市"), QStringLiteral("人民路5号"), QStringLiteral("温州鞋业"), QStringLiteral("0577-5555"),
        QStringLiteral("13600006666")};
    QCOMPARE(Waybill::recipientOf(ShopFixture::db(), customer), expected);
    // The highest id plus one belongs to nobody, and an unknown customer gives eight empty texts
    // rather than a short list.
    QCOMPARE(Waybill::recipientOf(ShopFixture::db(), customer + 1), QStringList(8));
    PrintedForms::install();
    // Has to be called before the action that opens the window, as that action does not return
    // until the modal window closes. The handler notes the recipient and closes the window; the
    // list is shared because the handler runs after this function has returned.
    const auto shownRecipient = [] {
        auto seen = std::make_shared<QStringList>();
        ModalDriver::whenModal<TFPrintExpress>([seen](TFPrintExpress* w) {
            *seen = w->texts().mid(8);
            w->close();
        });
        return seen;
    };
    // The customer card's button.
    {
        auto* card = new TFEditPerson;
        card->setFreeOnClose(false);
        QVERIFY(card->EditState(QString::number(customer)));
        auto* express = child<QPushButton>(card, "btnExpress");
        QVERIFY(express->isEnabled());
        auto seen = shownRecipient();
        express->click();
        QCOMPARE(*seen, expected);
        delete card;
    }
    // "重新选择客户": the list as the picker of the waybill window on screen.
    {
        TFPrintExpress window;
        window.setFreeOnClose(false);
        window.setSelectCustom(true);
        auto* select = child<QPushButton>(&window, "SB_SelectCustom");
        QVERIFY(select->isEnabled());
        ModalDriver::whenModal<TFSearchPerson>([](TFSearchPerson* list) {
            // The rows may arrive after the window is up, so the wait keeps the event loop running
            // until there is one to select.
            QTRY_VERIFY(list->ADOQry_person()->rowCount() > 0);
            list->grid()->setCurrentRow(0);
            list->printExpressClick();
        });
        select->click();
        // The picked customer lands in the window already open; no second waybill window is
        // expected, so no handler waits for one.
        QCOMPARE(window.texts().mid(8), expected);
    }
    // The sale entry's "小工具" → "打印快递单": refused without a customer, else the sale's customer.
    {
        TFEditGoodsSale sale;
        sale.setFreeOnClose(false);
        sale.SaleAppend(QString());
        QAction* tool = sale.findChild<QAction*>(QStringLiteral("N_PrintExpress"));
        QVERIFY(tool && tool->isEnabled());
        // A new sale has no customer yet, and the tool has to say so instead of opening an empty
        // waybill.
        m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("请选择客户！"));
        tool->trigger();
        sale.SetCustomId(QString::number(customer));
        auto seen = shownRecipient();
        tool->trigger();
        QCOMPARE(*seen, expected);
    }
    // The sales list's "打印快递单(&P)" for the row's customer.
    {
        // The sale is created first and then tied to the customer by the update, so that the list
        // below finds it for this customer.
        ShopFixture::addSale(QStringLiteral("XS0001"), {});
        Db::exec(ShopFixture::db(), QStringLiteral("update S_SaleMaster set CustomID = ? where SaleNo = 'XS0001'"),
            {customer});
        TFManGoodsSale sales;
        sales.setFreeOnClose(false);
        sales.setCustomId(QString::number(customer), QStringLiteral("赵六"));
        QTRY_VERIFY(sales.grid()->model()->rowCount() > 0);
        sales.grid()->setCurrentRow(0);
        QAction* express = sales.findChild<QAction*>(QStringLiteral("N_Express"));
        QVERIFY(express);
        auto seen = shownRecipient();
        express->trigger();
        QCOMPARE(*seen, expected);
    }
    // The customer list's "打印快递单(&P)".
    {
        auto* list = new TFSearchPerson;
        list->setFreeOnClose(false);
        list->show();
        QTRY_VERIFY(list->ADOQry_person()->rowCount() > 0);
        list->grid()->setCurrentRow(0);
        auto seen = shownRecipient();
        // The same method that fills the open window when the list serves as picker opens a new
        // waybill window when the list stands on its own.
        list->printExpressClick();
        QCOMPARE(*seen, expected);
        delete list;
    }
}

// Opening a layout for editing needs a choice and an existing file. The path given to the desktop
// has to be exactly the one written, and after the file is removed neither editing nor printing
// may go ahead.
void WaybillTest::modifyOpensTheChosenLayout()
{
    const QString file = writeLayout(QStringLiteral("测试.ini"));
    TFPrintExpress window;
    window.setFreeOnClose(false);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("请选择快递单模板！"));
    QVERIFY(!window.modifyClick());
    choose(&window, QStringLiteral("测试.ini"));
    m_shop->messages().expectPrefix(MsgIcon::Information, QStringLiteral("如果您打印的快递单各项内容的位置没有对齐"));
    child<QPushButton>(&window, "BB_Modify")->click();
    QCOMPARE(dialogs.openedDocuments, QStringList {file});
    // A layout removed behind the list's back is reported, not opened.
    QVERIFY(QFile::remove(file));
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("快递单模板文件“%1”不存在，请刷新模板列表。").arg(file));
    QVERIFY(!window.modifyClick());
    m_shop->messages().expect(MsgIcon::Warning, QStringLiteral("快递单模板文件“%1”不存在，请刷新模板列表。").arg(file));
    QVERIFY(!window.printClick());
    // Still the one document from the successful click, so the refused call opened nothing.
    QCOMPARE(dialogs.openedDocuments.size(), 1);
    QVERIFY(dialogs.previewFiles.isEmpty());
}

void WaybillTest::aLayoutThatCannotBePrintedOpensNoPreview_data()
{
    QTest::addColumn<QString>("text"); // the layout; empty: 60,000 fields written by make_hostile_files.py
    QTest::addColumn<QString>("reason"); // after "快递单未能打印：", %1 for the layout's file
    QTest::newRow("no field of a waybill") << "[Page]\nWidth=230\nHeight=127\n[Fields]\nField1=zzz;10;10;9\n"
                                           << "快递单模板“%1”中没有可打印的项目。";
    QTest::newRow("a paper wider than any")
        << "[Page]\nWidth=5000\nHeight=127\n[Fields]\nField1=fjrxm;10;10;9\n"
        << "报表文件“坏.ini”第2行的纸张宽度“5000”超出范围（10至2000），请修改后再打印。";
    // Field1001 stands on line 1,009, after the page's eight lines.
    QTest::newRow("60,000 fields")
        << "" << "报表文件“坏.ini”第1009行的项目“Field1001”超出范围（每节最多1000项），请修改后再打印。";
}

// Each unusable layout is tried through printing and through PDF output. Both have to give the
// same warning and stop before any further window appears.
void WaybillTest::aLayoutThatCannotBePrintedOpensNoPreview()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QDir().mkpath(TFPrintExpress::templateFolder());
    const QString layout = TFPrintExpress::templateFolder() + QStringLiteral("坏.ini");
    if (text.isEmpty()) {
        const QString folder = m_shop->folder().path() + QStringLiteral("hostile");
        const QString maker = AppFolder::sourceFolder() + QStringLiteral("tests/support/make_hostile_files.py");
        // The argument list is shifted so that the script finds its own path first, then the
        // target folder and the one file to make. Running it under the name __main__ starts its
        // main part.
        QVERIFY(ShopFixture::python(QStringLiteral("import runpy,sys\n"
                                                   "sys.argv=[sys.argv[1],sys.argv[2],'layout-60000-fields.ini']\n"
                                                   "runpy.run_path(sys.argv[0],run_name='__main__')\n"),
            {maker, folder}));
        QVERIFY(QFile::copy(folder + QStringLiteral("/layout-60000-fields.ini"), layout));
    } else {
        QFile f(layout);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    TFPrintExpress window;
    window.setFreeOnClose(false);
    choose(&window, QStringLiteral("坏.ini"));
    fill(&window, kTexts);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    // Only the first row has a marker for the full path; the other two already contain the bare
    // file name. Calling arg on a text without a marker would make Qt log a warning.
    const QString message
        = QStringLiteral("快递单未能打印：") + (reason.contains(QLatin1String("%1")) ? reason.arg(layout) : reason);
    m_shop->messages().expect(MsgIcon::Warning, message);
    QVERIFY(!window.printClick());
    // Checked after each of the two actions, so that a warning missing from the first cannot be
    // made up for by the second.
    VERIFY_MESSAGES(m_shop->messages());
    // Refused before the preview opens, and before a PDF file is asked for.
    QCOMPARE(dialogs.previewTitles, QStringList());
    m_shop->messages().expect(MsgIcon::Warning, message);
    QVERIFY(!window.pdfClick());
    VERIFY_MESSAGES(m_shop->messages());
    // No caption recorded means that no file dialog was opened: the layout is examined before the
    // user is asked for a name.
    QCOMPARE(dialogs.captions, QStringList());
}

// The class is declared in a source file instead of a header, so the meta-object code that moc
// generates for it has to be included below, after the class definition.
ORVANE_TEST_CLASS(WaybillTest)

#include "tst_waybill.moc"
