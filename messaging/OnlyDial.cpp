/*
 * Dials a single captured number and can turn it into a customer afterwards. setNoInfo() fills the
 * labels and the dial strings, the inherited dialing reports back through dialSucceeded(), which
 * adds to m_dialled, and addCustomer() builds a card from the last entry there. So addCustomer()
 * has something to work with only after a dial succeeded. The labels are more than display: the
 * first dial is recorded from their text.
 */
#include "messaging/OnlyDial.h"

#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/logic/AreaAids.h"
#include "messaging/RecordCall.h"
#include "platform/logic/Clock.h"
#include "platform/logic/DbDates.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// A QPointer, so it turns null by itself when the window is deleted.
QPointer<TFOnlyDial> FOnlyDial;

TFOnlyDial::TFOnlyDial(QWidget* owner)
    : DialWindow(owner, QStringLiteral("-1"), QStringLiteral("屏幕取号码自动拨号功能说明.pdf"))
{
    setObjectName(QStringLiteral("TFOnlyDial"));
    setWindowTitle(QStringLiteral("单独拨号"));
    setFreeOnClose(false); // its creator frees it

    auto* info = new QGroupBox(QStringLiteral("号码"), this);
    auto* grid = new QGridLayout(info);
    // Names, captions and the assignments after the loop are matched by index. A change of order
    // has to be made in all three places.
    const char* names[6] = {"lblType", "lblNum", "lblTelCode", "lblCity", "lblProvince", "lblLastCall"};
    const char* captions[6] = {"类型：", "号码：", "区号：", "城市：", "省份：", "最后拨打号码："};
    QLabel* labels[6];
    for (int i = 0; i < 6; ++i) {
        labels[i] = new QLabel(info);
        labels[i]->setObjectName(QLatin1String(names[i]));
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i]), info), i, 0);
        grid->addWidget(labels[i], i, 1);
    }
    lblType = labels[0];
    lblNum = labels[1];
    lblTelCode = labels[2];
    lblCity = labels[3];
    lblProvince = labels[4];
    lblLastCall = labels[5];
    BB_AddCustom = new QPushButton(QStringLiteral("新增客户(&S)"), this);
    BB_AddCustom->setObjectName(QStringLiteral("BB_AddCustom"));
    connect(BB_AddCustom, &QPushButton::clicked, this, &TFOnlyDial::addCustomer);
    // Enter in the mobile dial string dials it.
    connect(edtDialMobile, &QLineEdit::returnPressed, this, [this] {
        if (BB_DialMobile->isEnabled())
            BB_DialMobile->click();
    });
    recorder->btnSubject->hide();
    recorder->cbbSubject->hide();

    auto* note = new QLabel(
        QStringLiteral(
            "注：1、如果使用CDMA无线固话、GSM无线固话进行拨号，需要勾选上面的相应的设备，并且在通讯设置窗口中，"
            "正确设置端口，手机类型选常规。点“手机拨打”按钮进行拨打。\r\n\r\n2、无线固话（也叫做无线座机）是手机，"
            "不是座机，所以需要点“手机拨打”进行拨号。\r\n\r\n3、屏幕取号码拨打，请点右上方帮助按钮查看详细说明。"),
        this);
    note->setWordWrap(true);
    // The settings box, the dial box and the recorder come from DialWindow; they are only arranged
    // here.
    auto* left = new QVBoxLayout;
    left->addWidget(info);
    left->addWidget(settingsBox());
    left->addWidget(note);
    auto* right = new QVBoxLayout;
    right->addWidget(dialBox());
    right->addWidget(recorder);
    right->addWidget(BB_AddCustom);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    resize(820, 520);
    FOnlyDial = this;
}

TFOnlyDial::~TFOnlyDial() = default;

void TFOnlyDial::setNoInfo(const QString& AType, const QString& ATelCode, const QString& ANo)
{
    lblType->setText(AType);
    lblTelCode->setText(ATelCode);
    lblNum->setText(ANo);
    const QString cityXml = applicationPath() + QStringLiteral("city.xml");
    // The function passed in looks up an area code in city.xml when it is called. A code that is
    // not found gives a default NumberPlace rather than an error.
    const DialStrings d
        = DialSetup::forCaptured(AType, ATelCode, ANo, settings(), mobileOrigin(), [cityXml](const QString& code) {
              AreaEntry entry;
              NumberPlace place;
              if (AreaAids::findAreaCode(cityXml, code, &entry) == AreaAids::Lookup::Found)
                  place = {true, entry.areaCode, entry.city, entry.province};
              return place;
          });
    lblCity->setText(d.city);
    lblProvince->setText(d.province);
    // A mobile number shows the area code worked out for it in place of the given one, while
    // another kind keeps the code as passed in. dialSucceeded() reads this label later, so the
    // first record of a mobile holds the worked-out code.
    if (AType == QStringLiteral("手机"))
        lblTelCode->setText(d.areaCode);
    setDialStrings(d);
}

void TFOnlyDial::dialSucceeded(const QString& dialString, const QString&)
{
    // Only the first dial has known parts. A landline given as code 010 and number 12345678 is
    // kept with its code, number and kind; a second dial of 01087654321 is kept as that one
    // string, with code and kind empty.
    if (m_dialled.isEmpty())
        m_dialled << CapturedNumber {
            {}, {}, lblTelCode->text().trimmed(), lblNum->text().trimmed(), lblType->text().trimmed()};
    else
        m_dialled << CapturedNumber {{}, {}, {}, dialString, {}};
    addStatus(dialString);
    lblLastCall->setText(dialString);
    edtDialTel->clear();
    edtDialMobile->clear();
}

void TFOnlyDial::addCustomer()
{
    // m_dialled grows only on a successful dial, so a number merely shown or typed cannot be
    // saved.
    if (m_dialled.isEmpty()) {
        Msg::warning(QStringLiteral("拨号后才能保存。"));
        return;
    }
    const CapturedNumber last = m_dialled.last();
    // The card is owned by the main window, not by this one.
    auto* card = new TFEditPerson(FMainFrm);
    FEditPerson = card;
    card->setNewCustomerDirectory(-1, TFEditPerson::kNoDirectory);
    card->BB_appendClick();
    // The button is looked up by its object name, hence the test for null.
    if (auto* append = card->findChild<QPushButton*>(QStringLiteral("BB_append")))
        append->hide();
    // There is a third case: a number from the second dial on has no kind. Both flags are then
    // false, the whole string goes into ContactTel, no area is looked up and no change mark is
    // set.
    const bool mobile = last.telType == QStringLiteral("手机");
    const bool landline = last.telType == QStringLiteral("座机");
    if (mobile) {
        card->setFieldValue(QStringLiteral("mobileNo"), last.telNum);
        card->Mobile2City(last.telNum);
    } else {
        card->setFieldValue(QStringLiteral("ContactTel"), last.telNum);
        // The area is filled in only for a landline whose code is known; an empty code leaves the
        // area code field alone.
        if (landline && !last.telCode.isEmpty()) {
            card->setFieldValue(QStringLiteral("userDefField3"), last.telCode);
            card->telToArea(last.telCode);
        }
    }
    // Read once, so both dates get exactly the same moment.
    const QString now = DbDates::text(Clock::now());
    card->setFieldValue(QStringLiteral("LastTraceDate"), now);
    card->setFieldValue(QStringLiteral("AlarmDate"), now);
    // Showing the card clears its change marks: they are set once it is up, so that its save takes the calls along.
    QTimer::singleShot(0, card, [card, mobile, landline] {
        if (mobile)
            card->setMobileChanged();
        else if (landline)
            card->setTelChanged();
    });
    card->ShowModal();
}

// Closing is not refused here; closeDown() runs first each time.
bool TFOnlyDial::canClose()
{
    closeDown();
    return true;
}
