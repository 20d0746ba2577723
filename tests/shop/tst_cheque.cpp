/*
 * Checks how cheque amounts and dates become Chinese capitals, and that the cheque window prints
 * the same amount in figures and in words. The conversion functions are compared with a Python
 * writer that shares no code with them, then with a table of examples and refusals. The window
 * tests type into named fields, call printClick, and read the resulting PDF back as text. All
 * tests share the fixture that init builds with a fixed clock and that cleanup takes down. A
 * message box has to be announced with expect before the call that raises it, since cleanup fails
 * the test when the script and the boxes disagree.
 */
#include "core/logic/Money.h"
#include "platform/logic/Clock.h"
#include "shop/PrintCheck.h"
#include "shop/ShopContext.h"
#include "tests/shop/ShopFixture.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScriptedFileDialogs.h"
#include "tests/support/TestMain.h"
#include "tests/support/Typing.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {

// An independent writer of cheque capitals: digits from the highest, one 零 per run of zeros between digits, 万 for
// a ten-thousands group that holds a digit, 亿 for every amount of nine digits or more; then 角 and 分.
const char* const kWriter = R"PY(
import random, sys
D = '零壹贰叁肆伍陆柒捌玖'
def integer(y):
    s = str(y); out = ''; zeros = False
    for i, ch in enumerate(s):
        pos = len(s) - 1 - i
        d = int(ch)
        unit = ['', '拾', '佰', '仟'][pos % 4] if pos != 12 else '万'
        if d:
            if zeros:
                out += '零'
                zeros = False
            out += D[d] + unit
        else:
            zeros = True
        if pos == 4 and (y // 10000) % 10000:
            out += '万'
        if pos == 8:
            out += '亿'
    return out
def cheque(cents):
    if cents == 0:
        return '零元整'
    yuan, rest = divmod(cents, 100)
    jiao, fen = divmod(rest, 10)
    text = integer(yuan) + '元' if yuan else ''
    if rest == 0:
        return text + '整'
    if yuan and (yuan % 10 == 0 or jiao == 0):
        text += '零'
    if jiao:
        text += D[jiao] + '角'
    if fen:
        text += D[fen] + '分'
    return text
r = random.Random(7)
samples = [1, 5, 10, 50, 99, 100, 105, 1000, 1050, 2007, 100000, 100500, 10000000, 10000005, 10010000,
           10000000000, 10000000001, 10100000000, 999999999999999, 999999999999900, 100000000000000,
           100000000000000 + 100, 10000000000000, 10000100000000, 1000000000000 * 7 + 1]
for digits in range(1, 16):
    for _ in range(40):
        samples.append(r.randrange(10 ** (digits - 1), 10 ** digits))
        # Amounts with runs of zeros, as cheques often carry.
        samples.append(int(''.join(r.choice('0000123456789') for _ in range(digits)) or '0'))
for cents in samples:
    if cents < 10 ** 15:
        print('%d.%02d|%s' % (cents // 100, cents % 100, cheque(cents)))
for day in range(1, 32):
    print('day|%d|%s' % (day, ('零' if day < 10 or day % 10 == 0 else '') +
          ((D[day // 10] + '拾') if day >= 10 else '') + (D[day % 10] if day % 10 else '')))
)PY";

} // namespace

/** Cheque capitals against an independent writer, and the cheque window printing its layout. */
class ChequeTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around each row of a data-driven test too, so every row starts
    // with a fresh folder and the clock set again.
    void init();
    void cleanup();

    void capitalsAgreeWithAnIndependentWriter();
    // Qt Test pairs a function ending in _data with the test of the same name and runs that test
    // once per row, so the two names must change together.
    void capitalsOfTheExamplesAndRefusals_data();
    void capitalsOfTheExamplesAndRefusals();
    void windowFillsCapitalsAndPrintsTheLayout();
    void refusedAmountsPrintNothing();
    void figuresAndCapitalsPrintOneAmount_data();
    void figuresAndCapitalsPrintOneAmount();
    void templateIsMadeOnceAndOpenedForChanges();

private:
    // Alive from init to cleanup only. Windows and scripted dialogs are locals of the test
    // functions, so they are gone before the folder they work in.
    std::unique_ptr<ShopFixture> m_shop;
};

void ChequeTest::init()
{
    // The fixture comes first because the layout is copied into its folder. QFile::copy refuses to
    // overwrite, so the copy also relies on that folder not holding the layout yet.
    m_shop = std::make_unique<ShopFixture>();
    Clock::setFixed(QDateTime(QDate(2026, 10, 1), QTime(9, 0)));
    // The shipped cheque layout, as the application folder holds it.
    QVERIFY(QFile::copy(AppFolder::shippedFolder() + QStringLiteral("primarycheck.rmf"),
        m_shop->folder().file(QStringLiteral("primarycheck.rmf"))));
}

void ChequeTest::cleanup()
{
    // Objects handed to deleteLater are destroyed here, while the fixture still exists. Without
    // this they could outlive the folder.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The outcome and its text are fetched before the reset destroys the message script. The check
    // itself stands last because a failing QVERIFY2 returns at once, which would leave the fixture
    // alive and the clock fixed for the next test.
    const bool kept = m_shop->messages().verify();
    const QString problems = m_shop->messages().problems();
    m_shop.reset();
    Clock::reset();
    QVERIFY2(kept, qPrintable(problems));
}

void ChequeTest::capitalsAgreeWithAnIndependentWriter()
{
    QByteArray out;
    QVERIFY(ShopFixture::python(QString::fromUtf8(kWriter), {}, &out));
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The script prints 25 fixed amounts, 80 for each length from 1 to 15 digits, and 31 days:
    // 1256 lines. The bound catches output that was cut short, with which the loop below would
    // pass while checking little.
    QVERIFY(lines.size() > 1000);
    int amounts = 0;
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char('|'));
        if (parts[0] == QLatin1String("day")) {
            // Days 1 to 31 cover the months as well. A leading 零 goes before numbers below 10 and
            // before 10, 20 and 30: 1 gives 零壹, 10 gives 零壹拾, but 12 gives 壹拾贰.
            QCOMPARE(GetCheckMonthDay(parts[1].toInt()), parts[2]);
            continue;
        }
        // The amount arrives as yuan, a point and two digits. 1050 cents is printed as 10.50, and
        // as its yuan end in 0 the writer puts 零 before the 角: 壹拾元零伍角.
        const CheckMoney m = GetCheckMoney(parts[0]);
        QVERIFY2(m.status == CheckMoney::Status::Ok, qPrintable(parts[0]));
        if (m.text != parts[1])
            QFAIL(qPrintable(QStringLiteral("%1: %2, expected %3").arg(parts[0], m.text, parts[1])));
        ++amounts;
    }
    // Counts amounts alone, so the day lines cannot make up for missing ones.
    QVERIFY(amounts > 1000);
}

void ChequeTest::capitalsOfTheExamplesAndRefusals_data()
{
    QTest::addColumn<QString>("figures");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("capitals");
    const int ok = int(CheckMoney::Status::Ok);
    QTest::newRow("1005.00") << QStringLiteral("1005.00") << ok << QStringLiteral("壹仟零伍元整");
    QTest::newRow("10.50") << QStringLiteral("10.50") << ok << QStringLiteral("壹拾元零伍角");
    QTest::newRow("100000.00") << QStringLiteral("100000.00") << ok << QStringLiteral("壹拾万元整");
    QTest::newRow("1234.56") << QStringLiteral("1234.56") << ok << QStringLiteral("壹仟贰佰叁拾肆元伍角陆分");
    // Both reasons for a 零 meet here, yuan ending in 0 and no 角, yet just one is written.
    QTest::newRow("20.07") << QStringLiteral("20.07") << ok << QStringLiteral("贰拾元零柒分");
    QTest::newRow("101000.00") << QStringLiteral("101000.00") << ok << QStringLiteral("壹拾万零壹仟元整");
    QTest::newRow("yuan sign and separators") << QStringLiteral("￥1,005") << ok << QStringLiteral("壹仟零伍元整");
    QTest::newRow("empty is zero") << QString() << ok << QStringLiteral("零元整");
    QTest::newRow("0.05 without 元") << QStringLiteral("0.05") << ok << QStringLiteral("伍分");
    QTest::newRow("0.5") << QStringLiteral("0.5") << ok << QStringLiteral("伍角");
    QTest::newRow("one hundred million") << QStringLiteral("100000000") << ok << QStringLiteral("壹亿元整");
    QTest::newRow("a point at the end") << QStringLiteral("12.") << ok << QStringLiteral("壹拾贰元整");
    QTest::newRow("a point at the start") << QStringLiteral(".5") << ok << QStringLiteral("伍角");
    QTest::newRow("half a cent") << QStringLiteral("0.005") << int(CheckMoney::Status::TooManyDecimals) << QString();
    QTest::newRow("three decimals") << QStringLiteral("1000.005") << int(CheckMoney::Status::TooManyDecimals)
                                    << QString();
    // The number of decimals decides, not their value: 1000.000 is a whole amount and is refused
    // all the same.
    QTest::newRow("three zero decimals") << QStringLiteral("1000.000") << int(CheckMoney::Status::TooManyDecimals)
                                         << QString();
    // The largest amount accepted, with 13 digits before the point. The row of fourteen digits
    // below is the smallest whole amount past that limit.
    QTest::newRow("thirteen digits") << QStringLiteral("9999999999999.99") << ok
                                     << QStringLiteral("玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分");
    QTest::newRow("negative") << QStringLiteral("-5.00") << int(CheckMoney::Status::Negative) << QString();
    QTest::newRow("fourteen digits") << QStringLiteral("10000000000000") << int(CheckMoney::Status::TooLarge)
                                     << QString();
    QTest::newRow("not a number") << QStringLiteral("12a") << int(CheckMoney::Status::NotANumber) << QString();
    for (const char* written : {"1e3", "0x10", "1 000", "+5", "inf", "nan", ".", "1..2", "１２"})
        QTest::newRow(written) << QString::fromUtf8(written) << int(CheckMoney::Status::NotANumber) << QString();
}

void ChequeTest::capitalsOfTheExamplesAndRefusals()
{
    QFETCH(QString, figures);
    QFETCH(int, status);
    QFETCH(QString, capitals);
    const CheckMoney m = GetCheckMoney(figures);
    QCOMPARE(int(m.status), status);
    // Compared for refusals too: a refused amount must come back with empty capitals, not a
    // partial text.
    QCOMPARE(m.text, capitals);
}

void ChequeTest::windowFillsCapitalsAndPrintsTheLayout()
{
    // The payee file is written before the window is made, and its single line is the one entry
    // expected in the payee box below.
    QFile payees(ShopContext::appPath() + QStringLiteral("Checkskr.ini"));
    QVERIFY(payees.open(QIODevice::WriteOnly));
    payees.write("华东电器有限公司\n");
    payees.close();
    TFPrintCheck window;
    // The window is a local variable, so it must not delete itself when it closes.
    window.setFreeOnClose(false);
    // 1 October: month 零壹拾, day 零壹.
    QCOMPARE(child<QLineEdit>(&window, "edtDXN")->text(), QStringLiteral("贰零贰陆"));
    QCOMPARE(child<QLineEdit>(&window, "edtDXY")->text(), QStringLiteral("零壹拾"));
    QCOMPARE(child<QLineEdit>(&window, "edtDXR")->text(), QStringLiteral("零壹"));
    // Changing the date must refill the capitals. Neither 12 nor 31 is below 10 or ends in 0, so
    // the leading 零 seen for 10 and 1 is gone.
    child<QDateEdit>(&window, "dtpDate")->setDate(QDate(2026, 12, 31));
    QCOMPARE(child<QLineEdit>(&window, "edtDXY")->text(), QStringLiteral("壹拾贰"));
    QCOMPARE(child<QLineEdit>(&window, "edtDXR")->text(), QStringLiteral("叁拾壹"));
    auto* amount = child<QLineEdit>(&window, "edtXX");
    QTest::keyClicks(amount, QStringLiteral("1234.5"));
    QCOMPARE(child<QLineEdit>(&window, "edtDX")->text(), QStringLiteral("壹仟贰佰叁拾肆元伍角"));
    // Something that is no amount leaves the last capitals.
    QTest::keyClicks(amount, QStringLiteral("x"));
    QCOMPARE(child<QLineEdit>(&window, "edtDX")->text(), QStringLiteral("壹仟贰佰叁拾肆元伍角"));
    // Takes the x away again, as printClick refuses an amount that is not a number.
    QTest::keyClick(amount, Qt::Key_Backspace);
    auto* payee = child<QComboBox>(&window, "cbbSkr");
    QCOMPARE(payee->count(), 1);
    payee->setCurrentIndex(0);
    child<QComboBox>(&window, "cbbYt")->setCurrentText(QStringLiteral("货款"));

    ScriptedFileDialogs dialogs(m_shop->folder().path());
    QVERIFY(window.printClick());
    QCOMPARE(dialogs.previewFiles.size(), 1);
    const QString text = PdfTools::text(dialogs.previewFiles[0]);
    for (const QString& expected : {QStringLiteral("贰零贰陆"), QStringLiteral("壹拾贰"), QStringLiteral("叁拾壹"),
             QStringLiteral("华东电器有限公司"), QStringLiteral("1234.5"), QStringLiteral("货款")})
        QVERIFY2(text.contains(expected.normalized(QString::NormalizationForm_KC)), qPrintable(expected));
    // Looks for the tail of the capitals only, so the match does not depend on how the start of
    // the long text is laid out.
    QVERIFY(text.contains(QStringLiteral("贰佰叁拾肆元伍角")));
    // Printed at its own size: the form's 240 × 80 mm.
    QVERIFY(PdfTools::landscape(dialogs.previewFiles[0]));
}

void ChequeTest::refusedAmountsPrintNothing()
{
    TFPrintCheck window;
    window.setFreeOnClose(false);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    auto* amount = child<QLineEdit>(&window, "edtXX");
    struct Case
    {
        const char* typed;
        const char* message;
    };
    // The second amount has 14 digits. The third holds a capital letter O between its digits, and
    // its message quotes the text as typed.
    for (const Case& c : {Case {"-5", "支票金额不能为负数。"},
             Case {"12345678901234", "支票金额最多13位整数，请检查。"}, Case {"1O0", "金额“1O0”不是数字，请检查。"}}) {
        amount->setText(QString::fromUtf8(c.typed));
        // Negative and too large amounts leave the capitals empty. Text that is not a number
        // leaves them as they were, so that case is not checked here.
        if (QByteArray(c.typed) != "1O0")
            QVERIFY(child<QLineEdit>(&window, "edtDX")->text().isEmpty());
        m_shop->messages().expect(MsgIcon::Warning, QString::fromUtf8(c.message));
        QVERIFY(!window.printClick());
    }
    // One check after the loop covers all three cases, because they share the same dialogs object.
    QVERIFY(dialogs.previewFiles.isEmpty());
}

void ChequeTest::figuresAndCapitalsPrintOneAmount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("figures"); // empty: refused with `message`
    QTest::addColumn<QString>("capitals");
    QTest::addColumn<QString>("message");
    // Refused rather than rounded, so figures and words cannot settle on different cents.
    QTest::newRow("half a cent") << QStringLiteral("1000.005") << QString() << QString()
                                 << QStringLiteral("支票金额最多两位小数（到分），请检查。");
    QTest::newRow("an exponent") << QStringLiteral("1e3") << QString() << QString()
                                 << QStringLiteral("金额“1e3”不是数字，请检查。");
    // The separator goes and the decimals are filled up to two, so the page carries 1000.50
    // whatever way the amount was typed.
    QTest::newRow("separators and one decimal")
        << QStringLiteral("1,000.5") << QStringLiteral("1000.50") << QStringLiteral("壹仟元零伍角") << QString();
    QTest::newRow("yuan sign") << QStringLiteral("￥1005") << QStringLiteral("1005.00")
                               << QStringLiteral("壹仟零伍元整") << QString();
    QTest::newRow("cents") << QStringLiteral("1000.01") << QStringLiteral("1000.01") << QStringLiteral("壹仟元零壹分")
                           << QString();
}

void ChequeTest::figuresAndCapitalsPrintOneAmount()
{
    QFETCH(QString, typed);
    QFETCH(QString, figures);
    QFETCH(QString, capitals);
    QFETCH(QString, message);
    TFPrintCheck window;
    window.setFreeOnClose(false);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    typeText(child<QLineEdit>(&window, "edtXX"), typed);
    if (figures.isEmpty()) {
        // A bank refuses a cheque whose figures and words disagree: nothing is printed.
        m_shop->messages().expect(MsgIcon::Warning, message);
        QVERIFY(!window.printClick());
        QVERIFY(dialogs.previewFiles.isEmpty());
        return;
    }
    QCOMPARE(child<QLineEdit>(&window, "edtDX")->text(), capitals);
    QVERIFY(window.printClick());
    QCOMPARE(dialogs.previewFiles.size(), 1);
    // The words and the figures as the printed page holds them: the same cents.
    const QString text = PdfTools::text(dialogs.previewFiles[0]);
    // Split into words so that the figures must stand alone: a plain search for 1005.00 would also
    // accept 21005.00.
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QVERIFY2(words.contains(figures), qPrintable(text));
    QVERIFY2(text.contains(capitals), qPrintable(text));
    // The typed form must not reach the page beside the tidy one. A row whose typed text is part
    // of its figures, such as 1000.5 in 1000.50, would fail here.
    if (typed != figures)
        QVERIFY2(!text.contains(typed), qPrintable(text));
}

void ChequeTest::templateIsMadeOnceAndOpenedForChanges()
{
    const QString file = ShopContext::appPath() + QStringLiteral("支票模板.rmf");
    // The template must be absent at first, so that the file read further down can only come from
    // modifyClick.
    QVERIFY(!QFile::exists(file));
    TFPrintCheck window;
    window.setFreeOnClose(false);
    ScriptedFileDialogs dialogs(m_shop->folder().path());
    m_shop->messages().expectPrefix(MsgIcon::Information, QStringLiteral("如果支票模板各项内容的位置没有对齐"));
    QVERIFY(window.modifyClick());
    QCOMPARE(dialogs.openedDocuments, QStringList {file});
    // A changed template is kept and printed as it stands: a field moved, the payee gone from the layout.
    QFile changed(file);
    QVERIFY(changed.open(QIODevice::ReadWrite));
    QString layout = QString::fromUtf8(changed.readAll());
    // Points the main payee field at a name that yields no text, while the stub keeps its own
    // payee field.
    layout.replace(QStringLiteral("Field4=skr;"), QStringLiteral("Field4=nothing;"));
    // Reading left the position at the end of the file. Shrinking to 0 moves it back to the start,
    // so the new text replaces the old; the close then flushes it before the window reads the
    // file.
    changed.resize(0);
    changed.write(layout.toUtf8());
    changed.close();
    child<QComboBox>(&window, "cbbSkr")->setCurrentText(QStringLiteral("收款单位甲"));
    child<QComboBox>(&window, "cbbYt")->setCurrentText(QStringLiteral("货款"));
    QVERIFY(window.printClick());
    const QString text = PdfTools::text(dialogs.previewFiles.value(0));
    // The stub's payee (skr1) still prints once; the main part's is gone with its field.
    QCOMPARE(text.count(QStringLiteral("收款单位甲")), 1);
    QVERIFY(QFile(file).size() > 0);
    // Printing must use the changed template without writing the shipped layout over it, so the
    // edit has to be still in the file afterwards.
    QVERIFY(QString::fromUtf8([&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }())
                .contains(QStringLiteral("Field4=nothing;")));
}

ORVANE_TEST_CLASS(ChequeTest)

#include "tst_cheque.moc"
