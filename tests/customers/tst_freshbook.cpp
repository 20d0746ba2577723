/*
 * Drives the customer windows against a database opened from a fresh application folder and checks
 * which directory new customers are stored in. Each test runs between init(), which builds the
 * folder, the scripted message boxes and the global windows, and cleanup(), which takes them down.
 * A modal window blocks the call that opens it, so a test first hands ModalDriver a handler, then
 * makes that call, and checks the results once it returns. The chosen directory is reached through
 * static calls on TFSearchPerson, so it outlives a single list window.
 */
#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/CustomerCommands.h"
#include "customers/EditPerson.h"
#include "customers/ManContact.h"
#include "customers/SearchPerson.h"
#include "followup/MySch.h"
#include "messaging/SmsState.h"
#include "platform/DbTreeView.h"
#include "platform/logic/Database.h"
#include "tests/support/AppFolder.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/ScriptedMessages.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Asks the data module on each call, because init() opens it again for every test.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// A result that does not convert to a number reads as 0, the same as no matching rows.
int count(const QString& sql, const QVariantList& values = {})
{
    return Db::scalar(db(), sql, values).toInt();
}

/// Types a name into a card and saves it with "保存并关闭(&E)".
void saveNamed(TFEditPerson* card, const QString& name)
{
    QLineEdit* field = child<QLineEdit>(card, "DB_CustomName");
    typeText(field, name);
    QTest::mouseClick(child<QPushButton>(card, "BB_SaveClose"), Qt::LeftButton);
}

} // namespace

/** The application folder as the build ships it: a new user adds a first customer at once. */
class FreshBookTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void f2SavesTheFirstCustomerInTheStarterDirectory();
    void listAddsIntoTheDirectoryItShows();
    void listSelectsWhatItsTreeShows();

private:
    std::unique_ptr<AppFolder> m_folder;
    std::unique_ptr<ScriptedMessages> m_messages;
};

void FreshBookTest::init()
{
    m_folder = std::make_unique<AppFolder>(QStringList {QStringLiteral("DudizURE.emp"), QStringLiteral("nowhere.bd"),
        QStringLiteral("city.xml"), QStringLiteral("nodeid.ini")});
    m_messages = std::make_unique<ScriptedMessages>();
    QVERIFY(m_folder->openDataModule());
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    // The flag is static, so a value left by an earlier test would otherwise carry over.
    TFSearchPerson::setBookFlag(false);
    FMySch = new TFMySch;
    FSmsState = new TFSmsState;
    CustomerCommands::install();
    FMainFrm = new TFMainFrm;
    FMainFrm->show();
}

void FreshBookTest::cleanup()
{
    // The windows go in reverse order of creation, while the folder and its database still exist.
    delete FMainFrm.data();
    delete FSmsState.data();
    delete FMySch.data();
    TFMainFrm::clearCommands();
    // Objects released with deleteLater() are destroyed here, before the folder goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The outcome is copied out before the reset, and checked last because a failing QVERIFY2
    // returns at once and would skip the teardown.
    const bool kept = m_messages->verify();
    const QString problems = m_messages->problems();
    m_messages.reset();
    m_folder.reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!ModalDriver::timedOut());
}

void FreshBookTest::f2SavesTheFirstCustomerInTheStarterDirectory()
{
    QCOMPARE(count(QStringLiteral("select count(*) from S_CustomInfo")), 0);
    QString directory;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        directory = child<QLineEdit>(card, "E_className")->text();
        // Registered before the click, since the message appears during the save.
        m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        saveNamed(card, QStringLiteral("张三"));
        // A card still open after saving would keep hotKeyPressed() from returning.
        if (card->isVisible())
            card->close();
    });
    FMainFrm->hotKeyPressed(TFMainFrm::HK_F2);
    QCOMPARE(directory, QStringLiteral("我的客户"));
    QCOMPARE(count(QStringLiteral("select count(*) from S_CustomInfo where CustomName = '张三' and NodeId = 1")), 1);
}

void FreshBookTest::listAddsIntoTheDirectoryItShows()
{
    auto* list = new TFSearchPerson(FMainFrm);
    // QCOMPARE returns from the test on failure; the guard deletes the list on that path too.
    const auto gone = qScopeGuard([list] { delete list; });
    list->show();
    // The list shows the starter directory highlighted, and that is the directory it adds into.
    QCOMPARE(list->tree()->currentId(), 1);
    QCOMPARE(TFSearchPerson::selectedDirectoryId(), 1);
    QString directory;
    ModalDriver::whenModal<TFEditPerson>([&](TFEditPerson* card) {
        directory = child<QLineEdit>(card, "E_className")->text();
        m_messages->expect(MsgIcon::Information, QStringLiteral("保存完成！"));
        saveNamed(card, QStringLiteral("李四"));
        if (card->isVisible())
            card->close();
    });
    list->addClick();
    QCOMPARE(directory, QStringLiteral("我的客户"));
    QCOMPARE(count(QStringLiteral("select count(*) from S_CustomInfo where CustomName = '李四' and NodeId = 1")), 1);
}

void FreshBookTest::listSelectsWhatItsTreeShows()
{
    // Inserted before the list is built, this row sits just below directory 1, so one Down key
    // moves from 1 to 5.
    QVERIFY(
        Db::exec(db(), QStringLiteral("insert into S_ClassType (ClassId, NodeName, prentId) values (5, '老客户', 5)")));
    auto* list = new TFSearchPerson(FMainFrm);
    list->show();
    DbTreeView* tree = list->tree();
    // Moving with the keys chooses the directory as a click does.
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Down);
    QCOMPARE(tree->currentId(), 5);
    QCOMPARE(TFSearchPerson::selectedDirectoryId(), 5);
    delete list;
    // The next list shows the directory chosen last.
    list = new TFSearchPerson(FMainFrm);
    list->show();
    QCOMPARE(list->tree()->currentId(), 5);
    // The directory window deletes it: the list selects what it then shows.
    ModalDriver::whenModal<TFManContact>([&](TFManContact* window) {
        // deleteClick() acts on the current directory, so 5 is selected first.
        window->tree()->setCurrentId(5);
        m_messages->expect(MsgIcon::Question, QStringLiteral("确定要删除目录:老客户？"), mrYes);
        window->deleteClick();
        window->close();
    });
    list->manageDirectoriesClick();
    QCOMPARE(list->tree()->currentId(), 1);
    // The static selection has to follow the tree from 5 back to 1, or it would still name the
    // deleted directory.
    QCOMPARE(TFSearchPerson::selectedDirectoryId(), 1);
    delete list;
}

ORVANE_TEST_CLASS(FreshBookTest)
#include "tst_freshbook.moc"
