/*
 * Checks how texts get into the queue table Ready_sms, how they are changed there and how they
 * leave it through a simulated modem. Tests fill a window, queue the expected messages, call the
 * click handler and compare the table with the expected rows. Most run on the book that init()
 * creates; the two that really send replace it with an outbox fixture of their own. Modal windows
 * and file dialogs are scripted before the call that opens them, because that call does not return
 * until they close.
 */
#include "core/logic/UnitDM.h"
#include "customers/SearchPerson.h"
#include "messaging/EditSms.h"
#include "messaging/LogQry.h"
#include "messaging/ManSmsLib.h"
#include "messaging/MessageCommands.h"
#include "messaging/SendOneSMS.h"
#include "messaging/TxtSms.h"
#include "messaging/logic/SmsLibrary.h"
#include "platform/DataGrid.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"
#include "tests/messaging/ComposeFixture.h"
#include "tests/messaging/OutboxFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

/** The single send, the number-list send and the queued-text edit against a real book and files. */
class SendSmsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void numbersGetDirectoryNameAndCarrier_data();
    void numbersGetDirectoryNameAndCarrier();
    void queuedRowsCarryTheLists();
    void numbersAreCheckedWhenQueued_data();
    void numbersAreCheckedWhenQueued();
    void numberBoxDropsTypedLettersOnly();
    void templateIsAppendedToAGreetingAndReplacesLongerText();
    void pickerHandsTheCustomersNumberOver();
    void sendNowAsksAboutWaitingRows();
    void sendNowStartsTheOutboxThroughTheModem();
    void failedLongMessageIsResentWhole();

    void listFilesAreReadInTheirEncoding_data();
    void listFilesAreReadInTheirEncoding();
    void listFilesFarBeyondAnyListAreRefused_data();
    void binaryFilesPickedAsListsAreRefused_data();
    void binaryFilesPickedAsListsAreRefused();
    void listFilesFarBeyondAnyListAreRefused();
    void listFileAtTheBoundIsImported();
    void listAsksAboutEachFaultAndLeavesRefusedNumbersOut();
    void listQuestionAnsweredYesSelectsTheLine();

    void queuedTextIsChanged();
    void queuedTextIsRefusedWhenTakenGoneOrEmpty_data();
    void queuedTextIsRefusedWhenTakenGoneOrEmpty();
    void outboxOpensTheEditorOnItsRow();

private:
    TFSendOneSms* sendWindow();
    QString writeFile(const QByteArray& bytes);

    // Null in the tests that send through the modem: they reset it before they create their
    // OutboxFixture.
    std::unique_ptr<ComposeFixture> m_book;
    // Replaced by each init(), so the files of a test outlast its cleanup() and go when the next
    // directory takes over or the object is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    QPointer<TFSendOneSms> m_send;
    int m_dirId = 0;
};

void SendSmsTest::init()
{
    m_book = std::make_unique<ComposeFixture>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_dirId = CustomerFixture::addDirectory(QStringLiteral("老客户"));
}

// The window is deleted while the book it works on still exists. Deleting a null pointer and
// resetting an empty book do nothing, so this also suits tests that have already done both.
void SendSmsTest::cleanup()
{
    delete m_send;
    m_book.reset();
    FSmsState = nullptr;
}

// Gives a fresh window and deletes the previous one, so an earlier pointer from here is invalid
// after a second call. The window is kept on close so that tests can read its result after a save.
TFSendOneSms* SendSmsTest::sendWindow()
{
    delete m_send;
    m_send = new TFSendOneSms;
    m_send->setFreeOnClose(false);
    return m_send;
}

QString SendSmsTest::writeFile(const QByteArray& bytes)
{
    // The counter runs on through all tests, so no two calls share a name: list1.txt, list2.txt
    // and so on.
    static int n = 0;
    const QString path = m_dir->filePath(QStringLiteral("list%1.txt").arg(++n));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    // The file is flushed and closed when it goes out of scope here, so the caller can read it at
    // once.
    return path;
}

void SendSmsTest::numbersGetDirectoryNameAndCarrier_data()
{
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<QString>("directories");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("carriers");
    QTest::newRow("two unknown numbers") << "13912345678;13012345678"
                                         << "未知;未知"
                                         << "未知;未知"
                                         << "移动;联通";
    // 153 is China Telecom, as the shared carrier routine says.
    QTest::newRow("+86 and 153") << "+8615312345678"
                                 << "未知"
                                 << "未知"
                                 << "电信";
    // The surrounding blanks and the bare 86 must both be taken off before the prefix 138 can be
    // recognised.
    QTest::newRow("86 and 138") << " 8613812345678 "
                                << "未知"
                                << "未知"
                                << "移动";
    QTest::newRow("189") << "18912345678"
                         << "未知"
                         << "未知"
                         << "电信";
    // The second number has no customer, so the lists must keep a place for it: a skipped entry
    // would shift later values to the wrong number.
    QTest::newRow("a customer") << "13312340000;13800000000"
                                << "老客户;未知"
                                << "张三李四;未知"
                                << "联通;移动";
}

void SendSmsTest::numbersGetDirectoryNameAndCarrier()
{
    QFETCH(QString, numbers);
    QFETCH(QString, directories);
    QFETCH(QString, names);
    QFETCH(QString, carriers);
    // The customer's own carrier and name win; a ";" in a name would break the lists.
    CustomerFixture::addCustomer(
        QStringLiteral("张三;李四"), m_dirId, {{"mobileNo", "13312340000"}, {"MobileType", "联通"}});
    TFSendOneSms* w = sendWindow();
    w->E_num->setText(numbers);
    // Called directly because setText() is not typing; this is the step that works out the three
    // lists from the number box. Each list has one entry per number, in the same order.
    w->dealInput();
    QCOMPARE(w->directories(), directories);
    QCOMPARE(w->names(), names);
    QCOMPARE(w->carriers(), carriers);
    VERIFY_MESSAGES(m_book->messages());
}

void SendSmsTest::queuedRowsCarryTheLists()
{
    CustomerFixture::addCustomer(QStringLiteral("王五"), m_dirId, {{"mobileNo", "13912345678"}, {"MobileType", "移动"}});
    TFSendOneSms* w = sendWindow();
    w->E_num->setText(QStringLiteral("13912345678;+8618912345678"));
    w->dealInput();
    w->M_sms->setPlainText(QStringLiteral("王五您好，新品到店。"));
    m_book->messages().expect(MsgIcon::Information, QStringLiteral("短信添加到待发送列表完成。"));
    QVERIFY(w->saveClick());
    VERIFY_MESSAGES(m_book->messages());
    // A row reads number, text, name, directory, carrier. The +86 stays in the queued number
    // although the carrier is found without it.
    QCOMPARE(ComposeFixture::queueRows(),
        (QStringList {QStringLiteral("13912345678|王五您好，新品到店。|王五|老客户|移动"),
            QStringLiteral("+8618912345678|王五您好，新品到店。|未知|未知|电信")}));
    QCOMPARE(ComposeFixture::scalar(
                 QStringLiteral("select count(*) from Ready_sms where priorType = 0 and WhoSend = '默认'")),
        2);
    QCOMPARE(w->result(), int(mrOk));
}

// Each warning names the number at fault. Two semicolons in a row enclose an empty number, so that
// warning ends at its colon, while a box of blanks counts as empty and gets a message of its own.
void SendSmsTest::numbersAreCheckedWhenQueued_data()
{
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<QString>("warning");
    QTest::newRow("pasted letters") << "13912345678;1391234567a" << "手机号码必须为11位数字:1391234567a";
    QTest::newRow("two semicolons") << "13912345678;;13012345678" << "手机号码必须为11位数字:";
    QTest::newRow("quote") << "1391234567'" << "手机号码必须为11位数字:1391234567'";
    QTest::newRow("too short") << "1391234567" << "手机号码必须为11位数字:1391234567";
    QTest::newRow("empty box") << " " << "请填写手机号码。";
}

void SendSmsTest::numbersAreCheckedWhenQueued()
{
    QFETCH(QString, numbers);
    QFETCH(QString, warning);
    TFSendOneSms* w = sendWindow();
    w->E_num->setText(numbers);
    w->M_sms->setPlainText(QStringLiteral("您好"));
    m_book->messages().expect(MsgIcon::Warning, warning);
    QVERIFY(!w->saveClick());
    VERIFY_MESSAGES(m_book->messages());
    // None of the numbers is queued, the good ones before the bad one included.
    QCOMPARE(ComposeFixture::queueRows(), QStringList());
}

void SendSmsTest::numberBoxDropsTypedLettersOnly()
{
    TFSendOneSms* w = sendWindow();
    w->show();
    QTest::keyClicks(w->E_num, QStringLiteral("13a9;+b8"));
    // Digits, the semicolon and the plus sign pass; the letters a and b are swallowed one by one,
    // without a message. Backspace must get through the same filter.
    QCOMPARE(w->E_num->text(), QStringLiteral("139;+8"));
    QTest::keyClick(w->E_num, Qt::Key_Backspace);
    QCOMPARE(w->E_num->text(), QStringLiteral("139;+"));
    // The clipboard is not filtered: such numbers are refused when queued.
    QApplication::clipboard()->setText(QStringLiteral("x1"));
    QTest::keyClick(w->E_num, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(w->E_num->text(), QStringLiteral("139;+x1"));
    w->hide();
}

// Covers both sides of a length limit: a greeting of 5 characters is kept in front of the
// template, a text of 15 is replaced by it. The exact limit between them is not pinned down here.
void SendSmsTest::templateIsAppendedToAGreetingAndReplacesLongerText()
{
    int category = -1;
    QVERIFY(SmsLibrary::addCategory(ComposeFixture::db(), QStringLiteral("节日"), &category)
        == SmsLibrary::NameResult::Saved);
    QVERIFY(SmsLibrary::saveTemplate(ComposeFixture::db(), {0, category, QStringLiteral("中秋快乐！")}) > 0);
    // Arms one answer for one opening of the library, so it is called again before each click.
    const auto pickFirst = [] {
        ModalDriver::whenModal<TFManSmsLib>([](TFManSmsLib* library) {
            library->grid()->setCurrentRow(0);
            library->rowDoubleClick();
        });
    };
    TFSendOneSms* w = sendWindow();
    w->M_sms->setPlainText(QStringLiteral("张三您好，"));
    pickFirst();
    w->smsLibraryClick();
    QCOMPARE(w->M_sms->toPlainText(), QStringLiteral("张三您好，中秋快乐！"));
    w->M_sms->setPlainText(QString(15, QChar(0x597D)));
    pickFirst();
    w->smsLibraryClick();
    QCOMPARE(w->M_sms->toPlainText(), QStringLiteral("中秋快乐！"));
    // Closed without a double click: the text stays.
    ModalDriver::whenModal<TFManSmsLib>([](TFManSmsLib* library) { library->close(); });
    w->smsLibraryClick();
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(w->M_sms->toPlainText(), QStringLiteral("中秋快乐！"));
}

void SendSmsTest::pickerHandsTheCustomersNumberOver()
{
    MessageCommands::install();
    const int id = CustomerFixture::addCustomer(QStringLiteral("赵六"), m_dirId, {{"mobileNo", "13012345678"}});
    TFSendOneSms* w = sendWindow();
    w->E_num->setText(QStringLiteral("13912345678"));
    ModalDriver::whenModal<TFSearchPerson>([id](TFSearchPerson* list) {
        // The row is located by the customer's key, not by its position, so the test does not
        // depend on how the list is sorted.
        list->MyLocateRec(QString::number(id));
        list->rowDoubleClick();
    });
    w->bookClick();
    QVERIFY(!ModalDriver::timedOut());
    QCOMPARE(w->E_num->text(), QStringLiteral("13912345678;13012345678"));
    // The names are worked out again for the whole box after the pick: the number typed before has
    // no customer, the picked one has.
    QCOMPARE(w->names(), QStringLiteral("未知;赵六"));
    // Closed without a pick: nothing is added.
    ModalDriver::whenModal<TFSearchPerson>([](TFSearchPerson* list) { list->close(); });
    w->bookClick();
    QCOMPARE(w->E_num->text(), QStringLiteral("13912345678;13012345678"));
}

void SendSmsTest::sendNowAsksAboutWaitingRows()
{
    for (int i = 0; i < 3; ++i)
        ComposeFixture::addQueued(QStringLiteral("1380000000%1").arg(i), QStringLiteral("早先的"));
    TFSendOneSms* w = sendWindow();
    w->E_num->setText(QStringLiteral("13912345678"));
    w->M_sms->setPlainText(QStringLiteral("马上发"));
    // The count in the question is taken from the queue before the new text is added. Answering no
    // must leave all as it was: three rows and a window that has not finished.
    m_book->messages().expect(MsgIcon::Question, QStringLiteral("已存在3条待发短信，现在要立即发送吗？"), mrNo);
    QVERIFY(!w->nowClick());
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(ComposeFixture::queueRows().size(), 3);
    QCOMPARE(w->result(), 0);
    // While a run sends, "立即发送" only queues.
    TFSmsState* outbox = m_book->makeOutbox();
    // A disabled button stands for a run in progress. The spy on its click shows that no second
    // run is started, while the fourth row is still written.
    outbox->BB_DealSms->setEnabled(false);
    QSignalSpy started(outbox->BB_DealSms, &QPushButton::clicked);
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("已存在3条待发短信，现在要立即发送吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("短信添加到待发送列表完成。"));
    QVERIFY(w->nowClick());
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(ComposeFixture::queueRows().size(), 4);
    QCOMPARE(started.count(), 0);
}

void SendSmsTest::sendNowStartsTheOutboxThroughTheModem()
{
    // The book is given up before the other fixture is set up, so that two of them do not exist
    // side by side. The directory key from init() belongs to the old one and is of no use from
    // here on.
    m_book.reset();
    OutboxFixture f;
    QVERIFY2(f.start(), qPrintable(f.error()));
    QVERIFY(f.makeOutbox());
    QVERIFY2(f.outbox()->getMobileLinked(), qPrintable(f.outbox()->logText()));
    f.setPacing(QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"));
    TFSendOneSms* w = sendWindow();
    w->E_num->setText(QStringLiteral("13800000001"));
    w->M_sms->setPlainText(QStringLiteral("您的订单已发货。"));
    f.messages().expect(
        MsgIcon::Information, QStringLiteral("操作完成，请到待发短信列表或者已发短信窗口中查看发送情况。"));
    // Watches from before the click. The wait runs the event loop, which the outbox needs to talk
    // to the modem, and gives up after 30 seconds.
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    QVERIFY(w->nowClick());
    QVERIFY(finished.wait(30000));
    VERIFY_MESSAGES(f.messages());
    // A log row reads number and outcome, with 是 for sent and 否 for failed.
    QCOMPARE(f.logRows(), QStringList {QStringLiteral("13800000001|是")});
    const QJsonArray arrived = f.modem().messages();
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(arrived.at(0).toObject()[QStringLiteral("number")].toString(), QStringLiteral("13800000001"));
    QCOMPARE(arrived.at(0).toObject()[QStringLiteral("text")].toString(), QStringLiteral("您的订单已发货。"));
    // The window must go before the local fixture does; cleanup() would be too late, as it runs
    // after this function has returned.
    delete m_send;
}

// Follows one text through failure, log, retry and a second run. The log column holds a shortened
// text, so the point is that the retry brings back all 250 characters and not the 200 shown.
void SendSmsTest::failedLongMessageIsResentWhole()
{
    m_book.reset();
    OutboxFixture f;
    QVERIFY2(f.ready(), qPrintable(f.error()));
    MessageCommands::install();
    QString text;
    // The running numbers make the parts differ, so a lost or swapped part shows up. Nine
    // sentences of 15 characters and eight of 16 make 263, which are then cut to 250.
    for (int i = 1; text.size() < 250; ++i)
        text += QStringLiteral("第%1号订单已发货，请注意查收。").arg(i);
    text.truncate(250);
    TFSendOneSms* w = sendWindow();
    w->E_num->setText(QStringLiteral("13800000001"));
    w->M_sms->setPlainText(text);
    // The modem refuses every part.
    QVERIFY(f.modem().send(QStringLiteral("fault SEND 0 ERROR")));
    f.messages()
        .expect(MsgIcon::Question, QStringLiteral("中文短信内容超过70字将分批发送，继续吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("操作完成，请到待发短信列表或者已发短信窗口中查看发送情况。"));
    QSignalSpy finished(f.outbox(), &TFSmsState::runFinished);
    QVERIFY(w->nowClick());
    QVERIFY(finished.wait(30000));
    VERIFY_MESSAGES(f.messages());
    QCOMPARE(f.logRows(), QStringList {QStringLiteral("13800000001|否")});
    // The log shows what it always showed.
    QCOMPARE(f.value(QStringLiteral("select SmsInfo from S_SmsLog")).toString(), text.left(200));

    // "已发短信": the failed row, "重发短信", 是.
    TFLogQry log;
    log.setFreeOnClose(false);
    log.grid()->setCurrentRow(0);
    f.messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除所选发送失败的短信后重新发送吗？"), mrYes)
        .expect(MsgIcon::Information, QStringLiteral("操作完成。\r\n共1条发送失败的短信移动到待发短信列表中。"));
    log.findChild<QPushButton*>(QStringLiteral("BB_Retry"))->click();
    VERIFY_MESSAGES(f.messages());
    QCOMPARE(f.value(QStringLiteral("select SmsInfo from Ready_sms")).toString(), text);

    // Sent again, the customer gets all of it.
    QVERIFY(f.modem().send(QStringLiteral("reset-faults")));
    QVERIFY(f.modem().send(QStringLiteral("clear")));
    QVERIFY(f.sendAndWait());
    // A single row marked as sent: the failed one was removed when it was moved back to the queue.
    QCOMPARE(f.logRows(), QStringList {QStringLiteral("13800000001|是")});
    const QJsonArray arrived = f.modem().messages();
    QCOMPARE(arrived.size(), 1);
    QCOMPARE(arrived.at(0).toObject()[QStringLiteral("text")].toString(), text);
    // Joined Chinese parts carry 67 characters each, not 70, because of their header. Three hold
    // 201, so 250 characters need a fourth.
    QCOMPARE(arrived.at(0).toObject()[QStringLiteral("parts")].toInt(), 4);
    delete m_send;
}

void SendSmsTest::listFilesAreReadInTheirEncoding_data()
{
    QTest::addColumn<QString>("encoding"); // for iconv; empty: the bytes as written
    QTest::addColumn<QByteArray>("bytes");
    // Holds a trailing blank, an empty line and a line with Chinese characters. The last is what
    // tells the encodings apart, since plain digits have the same bytes in all of them.
    const QByteArray text = QStringLiteral("13912345678\r\n13012345678 \r\n\r\n号码13312345678\r\n").toUtf8();
    QTest::newRow("UTF-8, CR LF") << QString() << text;
    QTest::newRow("UTF-8 with BOM") << QString() << QByteArray("\xEF\xBB\xBF") + text;
    QTest::newRow("UTF-8, LF") << QString() << QByteArray(text).replace("\r\n", "\n");
    QTest::newRow("GB18030, CR LF") << QStringLiteral("GB18030") << text;
    QTest::newRow("GBK, LF") << QStringLiteral("GBK") << QByteArray(text).replace("\r\n", "\n");
}

void SendSmsTest::listFilesAreReadInTheirEncoding()
{
    QFETCH(QString, encoding);
    QFETCH(QByteArray, bytes);
    QString path = writeFile(bytes);
    if (!encoding.isEmpty()) {
        // Written by iconv, not by our converter.
        const QString converted = path + QStringLiteral(".") + encoding;
        QProcess iconv;
        iconv.setStandardOutputFile(converted);
        iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                                 encoding, path});
        // A missing or hanging iconv fails the test here and is not mistaken for a reading error.
        QVERIFY(iconv.waitForFinished(10000));
        QCOMPARE(iconv.exitCode(), 0);
        path = converted;
    }
    TFTxtSms w;
    w.setFreeOnClose(false);
    QVERIFY(w.loadNumbers(path));
    // Loading unifies the line ends and drops the one at the end of the file, but neither trims
    // blanks nor removes anything else. The empty line is still there, so the label counts 4.
    QCOMPARE(w.numbers()->toPlainText(), QStringLiteral("13912345678\n13012345678 \n\n号码13312345678"));
    QCOMPARE(child<QLabel>(&w, "lblcount")->text(), QStringLiteral("记录数：4"));
}

void SendSmsTest::listFilesFarBeyondAnyListAreRefused_data()
{
    QTest::addColumn<QString>("file"); // empty: a file one byte past the bound
    QTest::newRow("one byte past 8 MB") << QString();
    // This device reports no length and yields bytes without end, so a check of the file size
    // alone would not stop the reading.
    QTest::newRow("a device without end") << QStringLiteral("/dev/zero");
}

void SendSmsTest::listFilesFarBeyondAnyListAreRefused()
{
    QFETCH(QString, file);
    if (file.isEmpty()) {
        // Whole lines are added until the bound is passed, then the text is cut to one byte more
        // than allowed, the smallest file that must be refused.
        QByteArray bytes;
        while (bytes.size() <= TFTxtSms::kMaxListBytes)
            bytes += "13912345678\r\n";
        file = writeFile(bytes.left(TFTxtSms::kMaxListBytes + 1));
    }
    TFTxtSms w;
    w.setFreeOnClose(false);
    // One number is put in beforehand, so that a refused import that clears the list is noticed.
    w.numbers()->setPlainText(QStringLiteral("13012345678"));
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(file);
    m_book->messages().expect(MsgIcon::Warning,
        QStringLiteral("号码文件太大：") + file
            + QStringLiteral("\r\n号码文件不能超过8 MB（约60万个号码），请分成几个文件导入。"));
    child<QPushButton>(&w, "BB_Import")->click();
    VERIFY_MESSAGES(m_book->messages());
    // What the list held is kept.
    QCOMPARE(w.numbers()->toPlainText(), QStringLiteral("13012345678"));
    QCOMPARE(child<QLabel>(&w, "lblcount")->text(), QStringLiteral("记录数：1"));
}

void SendSmsTest::binaryFilesPickedAsListsAreRefused_data()
{
    QTest::addColumn<QString>("file"); // in the source tree
    // Taken as lines of junk, with "导入完成。".
    QTest::newRow("an xlsx workbook") << QStringLiteral("tests/platform/fuzz_seeds/file-customers.xlsx");
    QTest::newRow("an xls workbook") << QStringLiteral("tests/platform/fixtures/workbook.xls");
    QTest::newRow("a picture") << QStringLiteral("resources/images/main/a102.png");
}

void SendSmsTest::binaryFilesPickedAsListsAreRefused()
{
    QFETCH(QString, file);
    const QString path = AppFolder::sourceFolder() + file;
    // Makes sure the sample exists; otherwise the test could fail over a missing file and look
    // like a fault in the content check.
    QVERIFY(QFileInfo(path).isFile());
    TFTxtSms w;
    w.setFreeOnClose(false);
    w.numbers()->setPlainText(QStringLiteral("13012345678"));
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(path);
    m_book->messages().expect(MsgIcon::Warning,
        QStringLiteral("文件不是文本文件：") + QDir::toNativeSeparators(path)
            + QStringLiteral("\r\n请选择每行一个手机号码的txt文件。"));
    child<QPushButton>(&w, "BB_Import")->click();
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(w.numbers()->toPlainText(), QStringLiteral("13012345678"));
}

void SendSmsTest::listFileAtTheBoundIsImported()
{
    // 645,000 numbers, just within the bound.
    QByteArray bytes;
    bytes.reserve(TFTxtSms::kMaxListBytes);
    // Each line takes 13 bytes, 11 digits and the line end, which makes 8,385,000 bytes in all.
    // The numbers ascend, so the last is 13900000000 + 644999 = 13900644999, and a list cut short
    // would show in the last block.
    for (int i = 0; i < 645000; ++i)
        bytes += QByteArray::number(13900000000LL + i) + "\r\n";
    QVERIFY(bytes.size() <= TFTxtSms::kMaxListBytes);
    const QString file = writeFile(bytes);
    TFTxtSms w;
    w.setFreeOnClose(false);
    ScriptedFileDialogs dialogs;
    dialogs.queueFile(file);
    m_book->messages().expect(MsgIcon::Information, QStringLiteral("导入完成。"));
    child<QPushButton>(&w, "BB_Import")->click();
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(child<QLabel>(&w, "lblcount")->text(), QStringLiteral("记录数：645000"));
    QCOMPARE(w.numbers()->document()->lastBlock().text(), QStringLiteral("13900644999"));
}

// Answering no means going on without that number. The first bad line has 10 characters after its
// blank is trimmed and also holds a letter, so it raises two questions; the second has 11 and
// raises one. The empty line is passed over silently and is not among the 2 reported.
void SendSmsTest::listAsksAboutEachFaultAndLeavesRefusedNumbersOut()
{
    TFTxtSms w;
    w.setFreeOnClose(false);
    w.numbers()->setPlainText(QStringLiteral("13912345678\n 139123456a\n\n1391234567a\n13912345678\n13012345678"));
    w.text()->setPlainText(QStringLiteral("会员日全场八折"));
    m_book->messages()
        .expect(MsgIcon::Question, QStringLiteral("手机号码139123456a不是11位，返回检查吗？"), mrNo)
        .expect(MsgIcon::Question, QStringLiteral("手机号码139123456a包含非数字a，返回检查吗？"), mrNo)
        .expect(MsgIcon::Question, QStringLiteral("手机号码1391234567a包含非数字a，返回检查吗？"), mrNo)
        .expect(MsgIcon::Information, QStringLiteral("短信添加到待发送列表完成。\r\n\r\n有2个错误的手机号码没有添加。"));
    QVERIFY(w.saveClick());
    VERIFY_MESSAGES(m_book->messages());
    // Repeated numbers are queued as often as they occur; only text and number are written.
    QCOMPARE(ComposeFixture::queueRows(),
        (QStringList {QStringLiteral("13912345678|会员日全场八折|||"), QStringLiteral("13912345678|会员日全场八折|||"),
            QStringLiteral("13012345678|会员日全场八折|||")}));
}

void SendSmsTest::listQuestionAnsweredYesSelectsTheLine()
{
    TFTxtSms w;
    w.setFreeOnClose(false);
    w.numbers()->setPlainText(QStringLiteral("13912345678\n1391234567x\n13012345678"));
    w.text()->setPlainText(QStringLiteral("通知"));
    m_book->messages().expect(MsgIcon::Question, QStringLiteral("手机号码1391234567x包含非数字x，返回检查吗？"), mrYes);
    QVERIFY(!w.saveClick());
    VERIFY_MESSAGES(m_book->messages());
    // Answering yes stops the save and marks the line for correction. The good number above it is
    // not queued either, because nothing is written until the whole list has been gone through.
    QCOMPARE(w.numbers()->textCursor().selectedText(), QStringLiteral("1391234567x"));
    QCOMPARE(ComposeFixture::queueRows(), QStringList());
    m_book->messages().expect(MsgIcon::Warning, QStringLiteral("请填写或者导入手机号码。"));
    // Lines of blanks count as no numbers at all, which is a warning and not a question.
    w.numbers()->setPlainText(QStringLiteral(" \n"));
    QVERIFY(!w.saveClick());
    VERIFY_MESSAGES(m_book->messages());
}

void SendSmsTest::queuedTextIsChanged()
{
    const qint64 id = ComposeFixture::addQueued(QStringLiteral("13912345678"), QStringLiteral("旧内容"));
    TFEditSms w;
    w.setFreeOnClose(false);
    // The window is given the row's key and texts as they were when it was opened; the save has to
    // find the row again by that key.
    w.setSMS(QString::number(id), QStringLiteral("张三"), QStringLiteral("13912345678"), QStringLiteral("旧内容"));
    QCOMPARE(child<QLineEdit>(&w, "E_num")->text(), QStringLiteral("13912345678"));
    // The three characters of the old text against the 70 that fit into one Chinese message.
    QCOMPARE(child<QLabel>(&w, "ST_showNum")->text(), QStringLiteral("(中文：3/70)"));
    w.M_sms->setPlainText(QStringLiteral("新内容"));
    m_book->messages().expect(MsgIcon::Information, QStringLiteral("修改完成！"));
    QVERIFY(w.saveClick());
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(ComposeFixture::queueRows(), QStringList {QStringLiteral("13912345678|新内容|||")});
    QCOMPARE(w.result(), int(mrOk));
}

// The first two rows change the queue after the editor has been filled, as a run in the background
// would. The last leaves the queue alone and tests a text of nothing but white space.
void SendSmsTest::queuedTextIsRefusedWhenTakenGoneOrEmpty_data()
{
    QTest::addColumn<QString>("change"); // SQL run before the save
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");
    QTest::newRow("taken by a run") << "update Ready_sms set SendState = 1"
                                    << "新内容"
                                    << "该短信正在发送，不能修改。";
    QTest::newRow("sent meanwhile") << "delete from Ready_sms"
                                    << "新内容"
                                    << "该短信已经发送或者已被删除，不能修改。";
    QTest::newRow("blanks") << "" << " \n "
                            << "不能发送消息。\n\r\n\r必须填写短信内容。";
}

void SendSmsTest::queuedTextIsRefusedWhenTakenGoneOrEmpty()
{
    QFETCH(QString, change);
    QFETCH(QString, text);
    QFETCH(QString, warning);
    const qint64 id = ComposeFixture::addQueued(QStringLiteral("13912345678"), QStringLiteral("旧内容"));
    TFEditSms w;
    w.setFreeOnClose(false);
    w.setSMS(QString::number(id), QString(), QStringLiteral("13912345678"), QStringLiteral("旧内容"));
    if (!change.isEmpty())
        QVERIFY(Db::exec(ComposeFixture::db(), change));
    w.M_sms->setPlainText(text);
    m_book->messages().expect(MsgIcon::Warning, warning);
    QVERIFY(!w.saveClick());
    VERIFY_MESSAGES(m_book->messages());
    // Holds for all three rows: the refused text must not be stored, whether the queued row is
    // still there or not. The result stays 0, so a caller does not take the edit for done.
    QCOMPARE(ComposeFixture::scalar(QStringLiteral("select count(*) from Ready_sms where SmsInfo = '新内容'")), 0);
    QCOMPARE(w.result(), 0);
}

void SendSmsTest::outboxOpensTheEditorOnItsRow()
{
    ComposeFixture::addQueued(QStringLiteral("13800000001"), QStringLiteral("第一条"));
    ComposeFixture::addQueued(QStringLiteral("13912345678"), QStringLiteral("第二条"));
    TFSmsState* outbox = m_book->makeOutbox();
    auto* grid = outbox->findChild<DataGrid*>(QStringLiteral("DBGE_List"));
    // The second row is chosen because an editor that opened on the first row by default would
    // otherwise pass unnoticed.
    grid->setCurrentRow(1);
    QString number;
    // Capturing by reference works because the handler runs inside trigger() below, while the
    // local variables still exist.
    ModalDriver::whenModal<TFEditSms>([&](TFEditSms* editor) {
        number = child<QLineEdit>(editor, "E_num")->text();
        editor->M_sms->setPlainText(QStringLiteral("第二条（改）"));
        editor->saveClick();
    });
    m_book->messages().expect(MsgIcon::Information, QStringLiteral("修改完成！"));
    outbox->findChild<QAction*>(QStringLiteral("N_EditSms"))->trigger();
    QVERIFY(!ModalDriver::timedOut());
    VERIFY_MESSAGES(m_book->messages());
    QCOMPARE(number, QStringLiteral("13912345678"));
    // After the save the grid must show the new text and still stand on the edited row, not jump
    // back to the top.
    QCOMPARE(grid->currentRow(), 1);
    QCOMPARE(grid->pagedModel()->value(1, QStringLiteral("SmsInfo")).toString(), QStringLiteral("第二条（改）"));
}

ORVANE_TEST_CLASS(SendSmsTest)
#include "tst_sendsms.moc"
