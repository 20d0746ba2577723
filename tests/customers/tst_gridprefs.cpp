#include "core/DefaultCol.h"
#include "core/ExpExcelType.h"
#include "core/ShowHideCol.h"
#include "core/logic/UnitDM.h"
#include "platform/logic/IniFile.h"
#include "tests/customers/CustomerFixture.h"
#include "tests/support/TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

QString tempIni()
{
    return DM_ADOConn->getApplicationPath() + QStringLiteral("temp.ini");
}

void click(QWidget* window, const char* name)
{
    auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
    QVERIFY2(button, name);
    button->click();
}

// Runs the dialog modally while `drive` presses its buttons.
template<class W> int runModal(W* dialog, std::function<void(W*)> drive)
{
    QTimer::singleShot(0, dialog, [dialog, drive] { drive(dialog); });
    return dialog->ShowModal();
}

} // namespace

class GridPrefsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void hidingEveryColumnIsRefused();
    void unchangedOkClosesWithCancelAndKeepsTheFile();
    void tickedTitlesAreStoredOnePerLine();
    void defaultSortRefusesTheSameColumnTwice();
    void defaultSortStoresFieldsAndDirections_data();
    void defaultSortStoresFieldsAndDirections();
    void defaultSortReadsBackAndMissesUnknownTitles();
    void exportTypeStartsQuickWithTheMemoOptionDisabled();

private:
    std::unique_ptr<CustomerFixture> m_fx;
};

void GridPrefsTest::init()
{
    m_fx.reset();
    m_fx = std::make_unique<CustomerFixture>();
}

void GridPrefsTest::cleanup()
{
    // The folder goes first, so that a failed check leaves no data module behind for the next test.
    const bool kept = m_fx->messages().verify();
    const QString problems = m_fx->messages().problems();
    m_fx.reset();
    QVERIFY2(kept, qPrintable(problems));
}

void GridPrefsTest::hidingEveryColumnIsRefused()
{
    auto* dialog = new TFShowHideCol;
    dialog->setTitles({QStringLiteral("姓名"), QStringLiteral("手机号码")}, {});
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("您选择了全部隐藏列，无法保存。"));
    const int result = runModal<TFShowHideCol>(dialog, [this](TFShowHideCol* d) {
        click(d, "btnAll");
        click(d, "BB_OK");
        QVERIFY(d->isVisible());
        QVERIFY(!QFile::exists(tempIni()));
        d->CLB_Title()->item(1)->setCheckState(Qt::Unchecked);
        click(d, "BB_OK");
    });
    QCOMPARE(result, int(mrOk));
    QCOMPARE(TFShowHideCol::readHiddenTitles(DM_ADOConn->getApplicationPath()), QStringList {QStringLiteral("姓名")});
}

void GridPrefsTest::unchangedOkClosesWithCancelAndKeepsTheFile()
{
    QFile file(tempIni());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("备注\r\n");
    file.close();
    const QDateTime written = QFileInfo(tempIni()).lastModified();
    auto* dialog = new TFShowHideCol;
    dialog->setTitles({QStringLiteral("姓名"), QStringLiteral("备注")}, {QStringLiteral("备注")});
    QCOMPARE(runModal<TFShowHideCol>(dialog, [](TFShowHideCol* d) { click(d, "BB_OK"); }), int(mrCancel));
    QVERIFY(QFile::exists(tempIni()));
    QCOMPARE(QFileInfo(tempIni()).lastModified(), written);
    QCOMPARE(TFShowHideCol::readHiddenTitles(DM_ADOConn->getApplicationPath()), QStringList {QStringLiteral("备注")});
}

void GridPrefsTest::tickedTitlesAreStoredOnePerLine()
{
    auto* dialog = new TFShowHideCol;
    dialog->setTitles({QStringLiteral("姓名"), QStringLiteral("手机号码"), QStringLiteral("E-mail")}, {});
    QCOMPARE(runModal<TFShowHideCol>(dialog,
                 [](TFShowHideCol* d) {
                     d->CLB_Title()->item(2)->setCheckState(Qt::Checked);
                     d->CLB_Title()->item(1)->setCheckState(Qt::Checked);
                     click(d, "BB_OK");
                 }),
        int(mrOk));
    QFile file(tempIni());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("手机号码\r\nE-mail\r\n"));
}

void GridPrefsTest::defaultSortRefusesTheSameColumnTwice()
{
    auto* dialog = new TFDefaultCol;
    dialog->setTitles({QStringLiteral("姓名"), QStringLiteral("登记日期")});
    dialog->setFieldLookup([](const QString&) { return QStringLiteral("CustomName"); });
    m_fx->messages().expect(MsgIcon::Warning, QStringLiteral("两个默认排序列不能相同！"));
    QCOMPARE(runModal<TFDefaultCol>(dialog,
                 [](TFDefaultCol* d) {
                     d->CB_Sort1()->setCurrentText(QStringLiteral("姓名"));
                     d->CB_Sort2()->setCurrentText(QStringLiteral("姓名"));
                     click(d, "BB_Save");
                     QVERIFY(d->isVisible());
                     click(d, "BB_Close");
                 }),
        int(mrCancel));
    QVERIFY(!QFile::exists(DM_ADOConn->getApplicationPath() + QStringLiteral("defaultsort.ini")));
}

void GridPrefsTest::defaultSortStoresFieldsAndDirections_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("firstDesc");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("field1");
    QTest::addColumn<QString>("field2");
    QTest::newRow("two columns") << "姓名" << true << "登记日期"
                                 << "CustomName"
                                 << "curDate";
    QTest::newRow("one column, then none") << "登记日期" << false << "无"
                                           << "curDate"
                                           << "";
    QTest::newRow("none twice") << "无" << false << "无"
                                << ""
                                << "";
}

void GridPrefsTest::defaultSortStoresFieldsAndDirections()
{
    QFETCH(QString, first);
    QFETCH(bool, firstDesc);
    QFETCH(QString, second);
    QFETCH(QString, field1);
    QFETCH(QString, field2);
    auto* dialog = new TFDefaultCol;
    dialog->setTitles({QStringLiteral("姓名"), QStringLiteral("登记日期")});
    dialog->setFieldLookup([](const QString& title) {
        return title == QStringLiteral("姓名")    ? QStringLiteral("CustomName")
            : title == QStringLiteral("登记日期") ? QStringLiteral("curDate")
                                                  : QString();
    });
    dialog->DOGetIni();
    QCOMPARE(runModal<TFDefaultCol>(dialog,
                 [&](TFDefaultCol* d) {
                     d->CB_Sort1()->setCurrentText(first);
                     d->CB_Sort2()->setCurrentText(second);
                     d->findChild<QRadioButton*>(firstDesc ? QStringLiteral("RB_Desc1") : QStringLiteral("RB_Asc1"))
                         ->setChecked(true);
                     click(d, "BB_Save");
                 }),
        int(mrOk));
    const IniFile ini(DM_ADOConn->getApplicationPath() + QStringLiteral("defaultsort.ini"));
    QCOMPARE(ini.readString(QStringLiteral("SORT1"), QStringLiteral("FIELDHZ")), first);
    QCOMPARE(ini.readString(QStringLiteral("SORT2"), QStringLiteral("FIELDHZ")), second);
    QCOMPARE(ini.readInteger(QStringLiteral("SORT1"), QStringLiteral("SORTTYPE"), -1), firstDesc ? 1 : 0);
    // The data module reads the stored sort at once.
    QCOMPARE(DM_ADOConn->getSortFieldName1(), field1);
    QCOMPARE(DM_ADOConn->getSortFieldName2(), field2);
    QCOMPARE(DM_ADOConn->getSortType1(), firstDesc ? 1 : 0);
}

void GridPrefsTest::defaultSortReadsBackAndMissesUnknownTitles()
{
    IniFile ini(DM_ADOConn->getApplicationPath() + QStringLiteral("defaultsort.ini"));
    ini.writeString(QStringLiteral("SORT1"), QStringLiteral("FIELDHZ"), QStringLiteral("登记日期"));
    ini.writeInteger(QStringLiteral("SORT1"), QStringLiteral("SORTTYPE"), 1);
    ini.writeString(QStringLiteral("SORT2"), QStringLiteral("FIELDHZ"), QStringLiteral("已删除的列"));
    TFDefaultCol dialog;
    dialog.setTitles({QStringLiteral("姓名"), QStringLiteral("登记日期")});
    dialog.DOGetIni();
    QCOMPARE(dialog.CB_Sort1()->currentText(), QStringLiteral("登记日期"));
    QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("RB_Desc1"))->isChecked());
    QCOMPARE(dialog.CB_Sort2()->currentIndex(), -1);
    QVERIFY(dialog.findChild<QRadioButton*>(QStringLiteral("RB_Asc2"))->isChecked());
}

void GridPrefsTest::exportTypeStartsQuickWithTheMemoOptionDisabled()
{
    TFExpExcelType dialog;
    QVERIFY(dialog.rbFast()->isChecked());
    QVERIFY(!dialog.rbSlow()->isChecked());
    QVERIFY(!dialog.chkMemo()->isEnabled());
}

ORVANE_TEST_CLASS(GridPrefsTest)
#include "tst_gridprefs.moc"
