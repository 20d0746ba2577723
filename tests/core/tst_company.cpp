/*
 * Drives the company editor, the main window's title and the about dialog through their real
 * widgets, and checks what ends up in the database. The fixture opens a fresh session and the
 * windows before a test and closes them after it, so the tests share nothing but the global
 * FMainFrm and DM_ADOConn. Edits go in by object name, are saved or dropped by a button or by
 * save(), and are then read back from the table, the title label and the data module. Expected
 * messages, modal handlers and link catchers must be in place before the action that sets them
 * off.
 */
#include "core/About.h"
#include "core/EditComapny.h"
#include "core/MainUnit.h"
#include "core/logic/CompanyData.h"
#include "core/logic/UnitDM.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/logic/Database.h"
#include "tests/core/SafetyFixture.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"
#include "tests/support/UrlCatcher.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const QString kSaved = QStringLiteral("保存完成！");

// Counts with plain SQL, past CompanyData, so that a save which adds a second row shows up even
// when the reader still finds the right values.
int rows()
{
    return Db::scalar(DM_ADOConn->ADOConn(), QStringLiteral("select count(*) from S_CompanyName")).toInt();
}

QString title()
{
    return FMainFrm->findChild<QLabel*>(QStringLiteral("AALTitle"))->text();
}

// Types into the widgets as a user would. The object names are the contract here: findChild gives
// null for a renamed field, and the test then crashes instead of failing a check.
void fill(TFEditComapny* editor, const CompanyData::Company& c)
{
    editor->findChild<QLineEdit*>(QStringLiteral("DBE_Name"))->setText(c.name);
    editor->findChild<QLineEdit*>(QStringLiteral("DBE_Address"))->setText(c.address);
    editor->findChild<QLineEdit*>(QStringLiteral("DBE_Tel"))->setText(c.tel);
    editor->findChild<QLineEdit*>(QStringLiteral("DBE_Fax"))->setText(c.fax);
    editor->findChild<QLineEdit*>(QStringLiteral("DBE_Email"))->setText(c.email);
    editor->findChild<QPlainTextEdit*>(QStringLiteral("DBM_Remark"))->setPlainText(c.remark);
}

} // namespace

class CompanyTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void saveWritesTheOneRowAndTheTitle_data();
    void saveWritesTheOneRowAndTheTitle();
    void closeDropsTheEdits();
    void failedSaveSaysSoAndStaysOpen();
    void titleDoubleClickOpensTheEditor();
    void aboutShowsTheProductAndOpensItsLinks();

private:
    std::unique_ptr<AppFolder> m_folder;
};

// Qt runs this before each test and each data row, so a row never sees what the previous one
// saved. A failed QVERIFY returns at once, and no windows are opened without a database.
void CompanyTest::init()
{
    QVERIFY(SafetyFixture::openAsManager(m_folder));
    SafetyFixture::openWindows();
}

void CompanyTest::cleanup()
{
    // Reverse order of init: the windows go first, while the folder behind them still exists.
    SafetyFixture::closeWindows();
    m_folder.reset();
}

void CompanyTest::saveWritesTheOneRowAndTheTitle_data()
{
    QTest::addColumn<bool>("rowThere");
    QTest::addColumn<QString>("name");
    QTest::newRow("the shipped row") << true << QStringLiteral("杭州明远贸易有限公司");
    QTest::newRow("no row yet") << false << QStringLiteral("杭州明远贸易有限公司");
    QTest::newRow("empty name") << true << QString();
}

void CompanyTest::saveWritesTheOneRowAndTheTitle()
{
    QFETCH(bool, rowThere);
    QFETCH(QString, name);
    // With the row deleted the save starts from 0 rows and has to end with 1; with the shipped row
    // it must change that row and still end with 1.
    if (!rowThere)
        QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("delete from S_CompanyName")));
    // The remark holds a line break, so the comparison further down also proves that it comes back
    // unchanged from the plain text field.
    const CompanyData::Company company {name, QStringLiteral("西湖区文三路1号"), QStringLiteral("0571-88886666"),
        QStringLiteral("0571-88886667"), QStringLiteral("mingyuan@example.com"), QStringLiteral("老客户\n多行备注")};
    auto* editor = new TFEditComapny(FMainFrm);
    fill(editor, company);
    ScriptedMessages messages;
    messages.expect(MsgIcon::Information, kSaved);
    editor->findChild<QPushButton*>(QStringLiteral("BB_Save"))->click();
    VERIFY_MESSAGES(messages);
    QCOMPARE(editor->modalResult(), int(mrOk));
    QCOMPARE(rows(), 1);
    QCOMPARE(CompanyData::read(DM_ADOConn->ADOConn()).value(), company);
    // An empty name is a valid save: in that row both the label and getTitleName must come back
    // empty, not keep the old name.
    QCOMPARE(title(), name);
    QCOMPARE(DM_ADOConn->getTitleName(), name);

    // Opened again, it shows what was saved; a second save keeps one row.
    editor = new TFEditComapny(FMainFrm);
    QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("DBE_Email"))->text(), company.email);
    QCOMPARE(editor->findChild<QPlainTextEdit*>(QStringLiteral("DBM_Remark"))->toPlainText(), company.remark);
    messages.expect(MsgIcon::Information, kSaved);
    QVERIFY(editor->save());
    VERIFY_MESSAGES(messages);
    QCOMPARE(rows(), 1);
}

void CompanyTest::closeDropsTheEdits()
{
    const CompanyData::Company before = CompanyData::read(DM_ADOConn->ADOConn()).value();
    const QString titleBefore = title();
    auto* editor = new TFEditComapny(FMainFrm);
    fill(editor, {QStringLiteral("不保存的名字"), QStringLiteral("地址"), {}, {}, {}, {}});
    // Nothing is scripted, because closing with unsaved edits must neither ask nor tell anything.
    ScriptedMessages none;
    editor->findChild<QPushButton*>(QStringLiteral("BB_Close"))->click();
    VERIFY_MESSAGES(none);
    QCOMPARE(editor->modalResult(), int(mrCancel));
    QCOMPARE(CompanyData::read(DM_ADOConn->ADOConn()).value(), before);
    QCOMPARE(rows(), 1);
    QCOMPARE(title(), titleBefore);
}

void CompanyTest::failedSaveSaysSoAndStaysOpen()
{
    auto* editor = new TFEditComapny(FMainFrm);
    const QString titleBefore = title();
    // Renamed only after the editor has been built, so the editor opens normally and it is the
    // save that finds no table.
    QVERIFY(Db::exec(DM_ADOConn->ADOConn(), QStringLiteral("alter table S_CompanyName rename to S_CompanyGone")));
    fill(editor, {QStringLiteral("存不进去"), {}, {}, {}, {}, {}});
    ScriptedMessages messages;
    messages.expectPrefix(MsgIcon::Error, QStringLiteral("无法保存。\n\r\n\r保存出错。"));
    QVERIFY(!editor->save());
    VERIFY_MESSAGES(messages);
    // mrNone means the dialog has not been finished, so the user keeps the typed text and can try
    // again.
    QCOMPARE(editor->modalResult(), int(mrNone));
    QCOMPARE(title(), titleBefore);
    delete editor;
}

void CompanyTest::titleDoubleClickOpensTheEditor()
{
    bool opened = false;
    // Registered before the double click, because the modal dialog would block that call. The
    // handler closes the editor itself, which lets the double click return.
    ModalDriver::whenModal<TFEditComapny>([&](TFEditComapny* editor) {
        opened = true;
        QCOMPARE(editor->windowTitle(), QStringLiteral("公司名称编辑"));
        editor->findChild<QPushButton*>(QStringLiteral("BB_Close"))->click();
    });
    auto* label = FMainFrm->findChild<QLabel*>(QStringLiteral("AALTitle"));
    QTest::mouseDClick(label, Qt::LeftButton, {}, label->rect().center());
    // Without this flag the test would pass if no editor came up, since the checks inside the
    // handler would never run.
    QVERIFY(opened);
}

void CompanyTest::aboutShowsTheProductAndOpensItsLinks()
{
    UrlCatcher links({QStringLiteral("http"), QStringLiteral("mailto")});
    // From the tray menu as from the main menu.
    bool shown = false;
    ModalDriver::whenModal<TFabout>([&](TFabout* about) {
        shown = true;
        QCOMPARE(about->windowTitle(), QStringLiteral("关于"));
        QCOMPARE(about->findChild<QLabel*>(QStringLiteral("lblProduct"))->text(), DM_ADOConn->getSOFTNAME());
        QCOMPARE(about->findChild<QLabel*>(QStringLiteral("lblVersion"))->text(), QStringLiteral("版本：3.5.7"));
        for (const char* name : {"lblHomePage", "lblEmail"}) {
            QLabel* link = about->findChild<QLabel*>(QLatin1String(name));
            QCOMPARE(link->palette().color(QPalette::WindowText), link->palette().color(QPalette::Link));
            // The enter event is sent straight to the label, so the change of colour does not
            // depend on where the real pointer is.
            QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
            QCoreApplication::sendEvent(link, &enter);
            QCOMPARE(link->palette().color(QPalette::WindowText), link->palette().color(QPalette::LinkVisited));
            QTest::mouseClick(link, Qt::LeftButton);
        }
        for (const char* name : {"imgKefu", "imgService"}) {
            const QPixmap code = about->findChild<QLabel*>(QLatin1String(name))->pixmap();
            // Has to come before the size check: a null pixmap is 0 by 0 and would pass as square.
            QVERIFY(!code.isNull());
            QCOMPARE(code.width(), code.height());
        }
        about->findChild<QPushButton*>(QStringLiteral("BB_OK"))->click();
    });
    FMainFrm->findChild<QAction*>(QStringLiteral("NTrayAbout"))->trigger();
    QVERIFY(shown);
    // The whole list is compared, so the order of the clicks counts and a link opened twice fails.
    QCOMPARE(links.opened,
        (QList<QUrl> {
            QUrl(QStringLiteral("http://www.orvane.cn/")), QUrl(QStringLiteral("mailto:support@orvane.cn"))}));
}

// The .moc file is included below because the Q_OBJECT class is declared in a .cpp and not in a
// header.
ORVANE_TEST_CLASS(CompanyTest)
#include "tst_company.moc"
