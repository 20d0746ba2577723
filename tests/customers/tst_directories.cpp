#include "core/logic/UnitDM.h"
#include "customers/ManContact.h"
#include "customers/SaveAsNode.h"
#include "customers/logic/Directories.h"
#include "platform/DbTreeView.h"
#include "platform/logic/Database.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestMain.h"

#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

QString appPath()
{
    return DM_ADOConn->getApplicationPath();
}

void answerInput(const QString& text)
{
    ModalDriver::whenModal<QInputDialog>([text](QInputDialog* input) {
        input->setTextValue(text);
        input->accept();
    });
}

} // namespace

/** A tiny owner window class known to the move dialog. */
class TFStatCustomSale : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class DirectoriesTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void treeTopLevelChildrenAndSorting();
    void treeSurvivesLoopsAndMissingParents();
    void defaultDirectoryFile_data();
    void defaultDirectoryFile();
    void deleteRefusesChildrenAndCustomersOnly();
    void windowDeletesAndReportsTreeChanged();
    void windowAddsSiblingAndChild();
    void windowSetsAndCancelsTheDefault();
    void renamedDirectoryGoesByItsNewName();
    void rulesAreAddedCheckedEditedAndDeleted();
    void closingWithoutARuleAtZeroWarns();
    void moveDialogHandsTheIdToItsOwner();
    void moveDialogWithoutDirectoryWarns();

private:
    std::unique_ptr<CustomerFixture> m_fx;
    int m_top = 0, m_child = 0, m_other = 0;
};

void DirectoriesTest::init()
{
    m_fx.reset();
    m_fx = std::make_unique<CustomerFixture>();
    m_top = CustomerFixture::addDirectory(QStringLiteral("02远期客户"));
    m_child = CustomerFixture::addDirectory(QStringLiteral("杭州"), m_top);
    m_other = CustomerFixture::addDirectory(QStringLiteral("01意向客户"));
}

void DirectoriesTest::cleanup()
{
    const bool timedOut = ModalDriver::timedOut();
    // Windows freed on close go before the database; the folder goes before any check, so that a failed check leaves no
    // data module behind for the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    QVERIFY2(kept, qPrintable(problems));
    QVERIFY(!timedOut);
}

void DirectoriesTest::treeTopLevelChildrenAndSorting()
{
    // A directory with an empty parent is top level too.
    Db::exec(db(), QStringLiteral("insert into S_ClassType (NodeName, prentId) values ('00空父目录', null)"));
    const int emptyParent = Db::scalar(db(), QStringLiteral("select max(ClassId) from S_ClassType")).toInt();
    const int grandChild = CustomerFixture::addDirectory(QStringLiteral("西湖"), m_child);
    const int second = CustomerFixture::addDirectory(QStringLiteral("宁波"), m_top);
    TreeTable tree(Directories::treeLayout());
    QVERIFY(tree.load(db()));
    QCOMPARE(tree.topLevel(), (QList<int> {m_top, m_other, emptyParent}));
    QCOMPARE(tree.children(m_top), (QList<int> {m_child, second}));
    QCOMPARE(tree.subtree(m_top), (QList<int> {m_top, m_child, grandChild, second}));
    QVERIFY(tree.isInSubtree(m_top, grandChild));
    QVERIFY(!tree.isInSubtree(m_child, second));
    QVERIFY(tree.load(db(), true));
    QCOMPARE(tree.topLevel(), (QList<int> {emptyParent, m_other, m_top}));
}

void DirectoriesTest::treeSurvivesLoopsAndMissingParents()
{
    const int a = CustomerFixture::addDirectory(QStringLiteral("甲"));
    const int b = CustomerFixture::addDirectory(QStringLiteral("乙"), a);
    Db::exec(db(), QStringLiteral("update S_ClassType set prentId = ? where ClassId = ?"), {b, a});
    const int orphan = CustomerFixture::addDirectory(QStringLiteral("孤儿"), 9999);
    TreeTable tree(Directories::treeLayout());
    QVERIFY(tree.load(db()));
    QVERIFY(tree.topLevel().contains(orphan));
    // Every node is shown exactly once.
    QList<int> shown = tree.displayOrder();
    std::sort(shown.begin(), shown.end());
    QList<int> all = tree.ids();
    std::sort(all.begin(), all.end());
    QCOMPARE(shown, all);
}

void DirectoriesTest::defaultDirectoryFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("expected"); // -1: none
    QTest::newRow("written form") << QByteArray("12\r\n") << 12;
    QTest::newRow("first integer of the first line") << QByteArray("7 abc\r\n99\r\n") << 7;
    QTest::newRow("first line no integer") << QByteArray("abc\r\n5\r\n") << -1;
    QTest::newRow("empty file") << QByteArray() << -1;
}

void DirectoriesTest::defaultDirectoryFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, expected);
    QFile file(appPath() + QStringLiteral("nodeid.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const Directories::DefaultDirectory d = Directories::readDefault(appPath());
    QVERIFY(!d.failed);
    QCOMPARE(d.id.value_or(-1), expected);
    QVERIFY(Directories::writeDefault(appPath(), 34));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("34\r\n"));
    file.close();
    QVERIFY(Directories::cancelDefault(appPath()));
    QVERIFY(!Directories::readDefault(appPath()).id);
}

void DirectoriesTest::deleteRefusesChildrenAndCustomersOnly()
{
    QCOMPARE(Directories::checkDelete(db(), m_top), Directories::DeleteCheck::HasChildren);
    // Its own parent is no child of itself.
    QCOMPARE(Directories::checkDelete(db(), m_other), Directories::DeleteCheck::Allowed);
    CustomerFixture::addCustomer(QStringLiteral("客户"), m_child);
    QCOMPARE(Directories::checkDelete(db(), m_child), Directories::DeleteCheck::HasCustomers);
    // Only naming it as a further directory does not keep it.
    CustomerFixture::addCustomer(
        QStringLiteral("别处"), m_child, {{"MyDbField3", QStringLiteral("\"%1\",").arg(m_other)}});
    QCOMPARE(Directories::checkDelete(db(), m_other), Directories::DeleteCheck::Allowed);
}

void DirectoriesTest::windowDeletesAndReportsTreeChanged()
{
    CustomerFixture::addCustomer(QStringLiteral("客户"), m_child);
    auto* window = new TFManContact;
    window->tree()->setCurrentId(m_top);
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除目录:02远期客户？"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("该目录下有子目录，请先删除该目录下的所有子目录。"));
    window->deleteClick();
    window->tree()->setCurrentId(m_child);
    m_fx->messages()
        .expect(MsgIcon::Question, QStringLiteral("确定要删除目录:杭州？"), mrYes)
        .expect(MsgIcon::Warning, QStringLiteral("该目录下有人员数据，请先删除该目录下的人员数据。"));
    window->deleteClick();
    window->tree()->setCurrentId(m_other);
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除目录:01意向客户？"), mrNo);
    window->deleteClick();
    QVERIFY(window->tree()->itemOf(m_other));
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除目录:01意向客户？"), mrYes);
    window->deleteClick();
    QVERIFY(!window->tree()->itemOf(m_other));
    QCOMPARE(CustomerFixture::count(QStringLiteral("select count(*) from S_ClassType")), 2);
    QTimer::singleShot(0, window, [window] { window->close(); });
    QCOMPARE(window->ShowModal(), int(mrOk));
}

void DirectoriesTest::windowAddsSiblingAndChild()
{
    auto* window = new TFManContact;
    window->tree()->setCurrentId(m_child);
    window->addSiblingClick();
    const int sibling = window->tree()->currentId();
    QCOMPARE(window->tree()->table().text(sibling), QStringLiteral("新目录"));
    QCOMPARE(window->tree()->table().node(sibling)->parent, m_top);
    window->tree()->setCurrentId(m_child);
    window->addChildClick();
    const int child = window->tree()->currentId();
    QCOMPARE(Directories::nameOf(db(), child), QStringLiteral("杭州的子目录"));
    QCOMPARE(window->tree()->table().node(child)->parent, m_child);
    // A node dropped on its own descendant stays where it is.
    QVERIFY(!window->tree()->moveNode(m_top, child));
    QVERIFY(window->tree()->moveNode(m_other, child));
    QCOMPARE(
        CustomerFixture::count(QStringLiteral("select prentId from S_ClassType where ClassId = ?"), {m_other}), child);
    delete window;
}

void DirectoriesTest::windowSetsAndCancelsTheDefault()
{
    auto* window = new TFManContact;
    auto* shown = window->findChild<QLineEdit*>(QStringLiteral("E_Default"));
    QVERIFY(shown->text().isEmpty());
    window->tree()->setCurrentId(m_child);
    window->setDefaultClick();
    QCOMPARE(shown->text(), QStringLiteral("杭州"));
    QCOMPARE(Directories::readDefault(appPath()).id.value_or(-1), m_child);
    window->cancelDefaultClick();
    QVERIFY(shown->text().isEmpty());
    QVERIFY(!QFile::exists(appPath() + QStringLiteral("nodeid.ini")));
    delete window;
    // A default whose directory is gone shows no name.
    QVERIFY(Directories::writeDefault(appPath(), 9999));
    window = new TFManContact;
    QVERIFY(window->findChild<QLineEdit*>(QStringLiteral("E_Default"))->text().isEmpty());
    delete window;
}

void DirectoriesTest::renamedDirectoryGoesByItsNewName()
{
    auto* window = new TFManContact;
    window->show();
    window->tree()->setCurrentId(m_child);
    window->setDefaultClick();
    answerInput(QStringLiteral("500"));
    window->autoSetupClick();
    // Renamed in place, as the user types over the node.
    window->renameClick();
    window->tree()->itemOf(m_child)->setText(0, QStringLiteral("宁波"));
    QCOMPARE(Directories::nameOf(db(), m_child), QStringLiteral("宁波"));
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("E_Current"))->text(), QStringLiteral("宁波"));
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("E_Default"))->text(), QStringLiteral("宁波"));
    QCOMPARE(window->ruleGrid()->item(0, 0)->text(), QStringLiteral("宁波"));
    m_fx->messages().expect(
        MsgIcon::None, QStringLiteral("宁波 目录已经设置。\r\n\r\n请在右下区域列表中右键修改或者删除。"));
    window->autoSetupClick();
    window->addChildClick();
    QVERIFY(Db::scalar(db(), QStringLiteral("select count(*) from S_ClassType where NodeName = '宁波的子目录'")).toInt()
        == 1);
    window->tree()->setCurrentId(m_child);
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除目录:宁波？"), mrNo);
    window->deleteClick();
    delete window;
}

void DirectoriesTest::rulesAreAddedCheckedEditedAndDeleted()
{
    auto* window = new TFManContact;
    QVERIFY(window->ruleGrid()->isHidden());
    window->tree()->setCurrentId(m_top);
    answerInput(QStringLiteral("abc"));
    m_fx->messages().expect(MsgIcon::None, QStringLiteral("输入的最低销售金额必须是数值：abc"));
    window->autoSetupClick();
    answerInput(QStringLiteral("10000.456"));
    window->autoSetupClick();
    QVERIFY(!window->ruleGrid()->isHidden());
    QCOMPARE(window->ruleGrid()->rowCount(), 1);
    QCOMPARE(window->ruleGrid()->item(0, 1)->text(), QStringLiteral("10000.46"));
    QVERIFY(DM_ADOConn->GetDirAutoOrNot());
    m_fx->messages().expect(
        MsgIcon::None, QStringLiteral("02远期客户 目录已经设置。\r\n\r\n请在右下区域列表中右键修改或者删除。"));
    window->autoSetupClick();
    window->ruleGrid()->setCurrentCell(0, 0);
    answerInput(QStringLiteral("-5"));
    window->ruleEditClick();
    QCOMPARE(window->ruleGrid()->item(0, 1)->text(), QStringLiteral("-5.00"));
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("确定要删除该目录：02远期客户 的设置？"), mrYes);
    window->ruleDeleteClick();
    QVERIFY(window->ruleGrid()->isHidden());
    QVERIFY(!DM_ADOConn->GetDirAutoOrNot());
    delete window;
}

void DirectoriesTest::closingWithoutARuleAtZeroWarns()
{
    auto* window = new TFManContact;
    QPointer<TFManContact> guard(window);
    window->tree()->setCurrentId(m_top);
    answerInput(QStringLiteral("10000"));
    window->autoSetupClick();
    window->tree()->setCurrentId(m_child);
    answerInput(QStringLiteral("8000"));
    window->autoSetupClick();
    window->show();
    m_fx->messages().expectPrefix(
        MsgIcon::Question, QStringLiteral("您设置的根据收款总额自动分类客户没有包含金额为0的设置"), mrYes);
    window->close();
    QVERIFY(window->isVisible());
    // A rule at 0 for everyone else stops the warning.
    window->tree()->setCurrentId(m_other);
    answerInput(QStringLiteral("0"));
    window->autoSetupClick();
    window->close();
    QTRY_VERIFY(!guard);
}

void DirectoriesTest::moveDialogHandsTheIdToItsOwner()
{
    int handed = -1;
    TFSaveAsNode::registerOwner(QStringLiteral("TFStatCustomSale"), [&handed](int id) { handed = id; });
    TFStatCustomSale owner;
    auto* dialog = new TFSaveAsNode(&owner);
    QCOMPARE(dialog->tree()->currentId(), m_top);
    dialog->tree()->setCurrentId(m_child);
    QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("E_NodeName"))->text(), QStringLiteral("杭州"));
    auto* move = dialog->findChild<QPushButton*>(QStringLiteral("BB_Move"));
    m_fx->messages().expect(MsgIcon::Question, QStringLiteral("确定要将所选记录移动到 杭州 吗？"), mrNo);
    QTimer::singleShot(0, move, [&] {
        move->click();
        QCOMPARE(handed, -1);
        m_fx->messages().expect(MsgIcon::Question, QStringLiteral("确定要将所选记录移动到 杭州 吗？"), mrYes);
        move->click();
    });
    QCOMPARE(dialog->ShowModal(), int(mrOk));
    QCOMPARE(handed, m_child);
}

void DirectoriesTest::moveDialogWithoutDirectoryWarns()
{
    Db::exec(db(), QStringLiteral("delete from S_ClassType"));
    QWidget owner;
    auto* dialog = new TFSaveAsNode(&owner);
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("请选择要移入的目录。"));
    dialog->findChild<QPushButton*>(QStringLiteral("BB_Move"))->click();
    delete dialog;
}

ORVANE_TEST_CLASS(DirectoriesTest)
#include "tst_directories.moc"
