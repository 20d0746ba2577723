/*
 * Shows and stores the communication settings: phone type and port, the landline's caller-display
 * device, and the choices for incoming calls. The constructor builds the widgets and then load()
 * fills them from the S_ComSetup row, which is kept so that save() can tell whether anything
 * changed. A flag set during loading keeps the change handlers from treating stored values as the
 * user's edits. Saving checks the combination, writes the row if needed and asks the outbox to set
 * up its devices again. The CTRL+F1 choice goes its own way: it lives in an ini file and takes
 * effect as soon as it is toggled.
 */
#include "messaging/UnitSetup.h"

#include "core/logic/UnitDM.h"
#include "messaging/SmsState.h"
#include "messaging/logic/PortNames.h"
#include "platform/FileDialogs.h"
#include "platform/OpenAddress.h"
#include "platform/logic/Database.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSqlQuery>
#include <QUrl>
#include <QVBoxLayout>

#include <tuple>

QPointer<TFComSetup> FComSetup;

namespace {

// The names in these lists are also the values stored in S_ComSetup and compared in the code.
// Changing one would leave saved rows that no longer match it.
const QString kWifi = QStringLiteral("安卓(Wifi)");
const QString kCommon = QStringLiteral("常规");
const QString kDedicated = QStringLiteral("专用猫");
const QString kFsk = QStringLiteral("普通FSK猫");
const QString kUsb = QStringLiteral("USB免驱版专用猫");
const QStringList kRates
    = {QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
        QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200")};
const QString kDialHelp = QStringLiteral("屏幕取号码自动拨号功能说明.pdf");
// Written for this program and shipped as a PDF, as the screen dial's.
const QString kWifiHelp = QStringLiteral("手机通过wifi连接软件操作说明.pdf");
const QString kTelSection = QStringLiteral("telsec");
const QString kTelKey = QStringLiteral("telid");

QString iniPath()
{
    return DM_ADOConn->getApplicationPath() + QStringLiteral("gettelsetup.ini");
}

// Shows a stored value even when the list does not offer it.
void selectText(QComboBox* box, const QString& text)
{
    // An empty value means that nothing is chosen, so it selects no entry instead of adding an
    // empty one.
    if (text.isEmpty()) {
        box->setCurrentIndex(-1);
        if (box->isEditable())
            box->setEditText(QString());
        return;
    }
    // A value not on the list is appended and selected. A stored rate of 14400 is not among the 8
    // rates, so it becomes the entry at index 8.
    int index = box->findText(text);
    if (index < 0) {
        box->addItem(text);
        index = box->count() - 1;
    }
    box->setCurrentIndex(index);
}

// The stored form of two of the check boxes; load() tests for the same word.
QString yesNo(bool on)
{
    return on ? QStringLiteral("是") : QStringLiteral("否");
}

} // namespace

// The widgets must exist before load() fills them. The callback may be empty; ctrlF1Toggled tests
// it before calling.
TFComSetup::TFComSetup(QWidget* owner, std::function<bool(bool)> registerCtrlF1)
    : FormBase(owner)
    , m_registerCtrlF1(std::move(registerCtrlF1))
{
    setObjectName(QStringLiteral("TFComSetup"));
    setWindowTitle(QStringLiteral("通讯设置"));
    buildWindow();
    load();
}

TFComSetup::~TFComSetup() = default;

void TFComSetup::buildWindow()
{
    const auto combo = [this](const char* name, const QStringList& items, bool editable) {
        auto* box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->addItems(items);
        box->setEditable(editable);
        return box;
    };
    const auto check = [this](const char* name, const QString& text) {
        auto* box = new QCheckBox(text, this);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };

    cbbMobileType = combo("cbbMobileType", {kCommon, kWifi}, false);
    edtRandCode = new QLineEdit(this);
    edtRandCode->setObjectName(QStringLiteral("edtRandCode"));
    auto* randLabel = new QLabel(QStringLiteral("Wifi认证码"), this);
    randLabel->setObjectName(QStringLiteral("lblRandCode"));
    // The port boxes start empty. load() fills them, because the list offered depends on the
    // stored port.
    cbbComPort = combo("cbbComPort", {}, true);
    cbbComPort->setToolTip(QStringLiteral("可选择系统列出的串口，也可直接输入设备路径，例如 /dev/ttyUSB0"));
    cbbComRate = combo("cbbComRate", kRates, false);
    cbbTelPort = combo("cbbTelPort", {}, true);
    cbbTelPort->setToolTip(cbbComPort->toolTip());
    cbbTelRate = combo("cbbTelRate", kRates, false);
    cbbEquip = combo("cbbEquip", {kDedicated, kFsk, kUsb}, false);
    chkAutoRecieve = check("chkAutoRecieve", QStringLiteral("陌生来电自动添加新记录"));
    chkBeepError = check("chkBeepError", QStringLiteral("发送错误响铃"));
    // Hidden, but still loaded and saved, so the stored value survives a save from this window.
    chkBeepError->setVisible(false);
    chkShowTel = check("chkShowTel", QStringLiteral("陌生来电提示来路信息"));
    chkDisPreHeader = check("chkDisPreHeader", QStringLiteral("去掉来电号码第一位数字"));
    chkAutoRecord = check("chkAutoRecord", QStringLiteral("来电自动调出录音窗口"));
    edtRecordPath = new QLineEdit(this);
    edtRecordPath->setObjectName(QStringLiteral("edtRecordPath"));
    auto* recordButton = new QPushButton(QStringLiteral("录音文件夹"), this);
    recordButton->setObjectName(QStringLiteral("BB_RecordPath"));
    connect(recordButton, &QPushButton::clicked, this, &TFComSetup::chooseRecordFolder);
    chkCtrlF1 = check("chkCtrlF1", QStringLiteral("CTRL+F1取电话手机号码"));
    // Compared by prefix, which also covers platform names such as wayland-egl.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        chkCtrlF1->setEnabled(false);
        chkCtrlF1->setToolTip(QStringLiteral("Wayland桌面不允许程序取用全局热键，此功能不可用。"));
    }

    auto* phone = new QGroupBox(QStringLiteral("手机（无线座机）连接端口与参数"), this);
    auto* phoneForm = new QFormLayout(phone);
    phoneForm->addRow(QStringLiteral("手机类型"), cbbMobileType);
    phoneForm->addRow(randLabel, edtRandCode);
    phoneForm->addRow(QStringLiteral("手机连接端口"), cbbComPort);
    phoneForm->addRow(QStringLiteral("手机通讯速率"), cbbComRate);

    auto* tel = new QGroupBox(QStringLiteral("座机来电显示端口与参数"), this);
    auto* telForm = new QFormLayout(tel);
    telForm->addRow(QStringLiteral("座机来电端口"), cbbTelPort);
    telForm->addRow(QStringLiteral("座机来电速率"), cbbTelRate);
    telForm->addRow(QStringLiteral("座机来电设备"), cbbEquip);

    auto* recordRow = new QHBoxLayout;
    recordRow->addWidget(recordButton);
    recordRow->addWidget(edtRecordPath, 1);
    recordRow->addWidget(new QLabel(QStringLiteral("(可选)"), this));

    // Broken by hand: a wrapping label makes the window guess its height, and a short guess squeezes every row.
    auto* note = new QLabel(QStringLiteral("说明1：手机、无线座机的设置方法请参考官网的技术支持栏的设置说明，\n"
                                           "可以实现拨号、来电弹屏、发短信等功能。\n\n"
                                           "说明2：新版本来电显示盒包括带录音拨号功能的不必设置，即插即用。\n"
                                           "即上图的第二部分“座机来电显示端口与参数”只针对老设备兼容而保留。"),
        this);
    note->setObjectName(QStringLiteral("lblNote"));

    const auto button = [this](const char* name, const QString& text, auto run) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, run);
        return b;
    };
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(button("BB_DevMgmt", QStringLiteral("设备管理器"), [this] { showPorts(); }));
    for (const auto& [name, text, file] : {std::tuple {"BB_Help", QStringLiteral("帮助"), kDialHelp},
             std::tuple {"BB_WifiHelp", QStringLiteral("手机Wifi如何连接"), kWifiHelp}}) {
        // The capture file = file makes a copy for the click handler: the loop's variable is gone
        // by then, and C++17 does not let a lambda capture a structured binding directly.
        QPushButton* help = button(name, text, [this, file = file] { openHelp(file); });
        // The program comes without these documents: a button for one that is not there says so.
        if (!QFile::exists(DM_ADOConn->getApplicationPath() + file)) {
            help->setEnabled(false);
            help->setToolTip(QStringLiteral("程序文件夹中没有说明文件“%1”").arg(file));
        }
        buttons->addWidget(help);
    }
    buttons->addStretch();
    buttons->addWidget(button("BB_Save", QStringLiteral("保存(&S)"), [this] { save(); }));
    buttons->addWidget(button("BB_Exit", QStringLiteral("退出(&X)"), [this] { setModalResult(mrCancel); }));

    // The two device groups side by side, the choices in two columns: the window stays low enough for a small
    // screen at a desktop's larger font.
    auto* groups = new QHBoxLayout;
    groups->addWidget(phone, 1);
    groups->addWidget(tel, 1);
    auto* choices = new QGridLayout;
    choices->addWidget(chkAutoRecieve, 0, 0);
    choices->addWidget(chkShowTel, 0, 1);
    choices->addWidget(chkDisPreHeader, 1, 0);
    choices->addWidget(chkAutoRecord, 1, 1);
    choices->addWidget(chkCtrlF1, 2, 0);
    choices->addWidget(chkBeepError, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(choices);
    layout->addLayout(recordRow);
    layout->addWidget(note);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Keeps the window from being made smaller than its contents need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    // Connected last, so that filling the boxes above does not set off the handlers.
    connect(cbbMobileType, &QComboBox::currentTextChanged, this, &TFComSetup::mobileTypeChanged);
    connect(cbbEquip, &QComboBox::currentTextChanged, this, &TFComSetup::equipmentChanged);
    connect(chkCtrlF1, &QCheckBox::toggled, this, &TFComSetup::ctrlF1Toggled);
}

// Fills the widgets from the first row of the table. Without a row the record is empty, so texts
// read as empty, flags as off and the rate as 0.
void TFComSetup::load()
{
    // While this is set, equipmentChanged and ctrlF1Toggled return at once. Otherwise showing a
    // stored device would overwrite its stored rate, and showing the CTRL+F1 choice would write
    // and register it again.
    m_loading = true;
    QSqlQuery q = Db::query(DM_ADOConn->ADOConn(), QStringLiteral("select * from S_ComSetup"));
    m_hasRow = q.next();
    // Kept as loaded, because save() compares the widgets with it.
    m_row = m_hasRow ? q.record() : QSqlRecord();
    const auto text = [this](const char* column) { return m_row.value(QLatin1String(column)).toString(); };
    const auto flag = [this](const char* column) { return m_row.value(QLatin1String(column)).toInt() != 0; };

    selectText(cbbMobileType, text("userDefField2"));
    edtRandCode->setText(text("PortType4"));
    // The offered ports go in before the stored one is selected, so it is found among them instead
    // of being added a second time. An empty stored port is shown as the closed one.
    cbbComPort->addItems(PortNames::offered(text("Comport")));
    selectText(cbbComPort, text("Comport").isEmpty() ? PortNames::closedName() : text("Comport"));
    // This rate is stored as a number, with 0 for none. It shows as no selection, and save() turns
    // the empty text back into 0.
    const int rate = m_row.value(QStringLiteral("ComRate")).toInt();
    selectText(cbbComRate, rate > 0 ? QString::number(rate) : QString());
    cbbTelPort->addItems(PortNames::offered(text("TelPort")));
    selectText(cbbTelPort, text("TelPort").isEmpty() ? PortNames::closedName() : text("TelPort"));
    selectText(cbbTelRate, text("TelRate"));
    selectText(cbbEquip, text("PortType3"));
    chkAutoRecieve->setChecked(flag("IsAutoRecieve"));
    chkBeepError->setChecked(flag("IsBeepError"));
    chkShowTel->setChecked(flag("IsShowTel"));
    chkDisPreHeader->setChecked(text("userDefField3") == QStringLiteral("是"));
    chkAutoRecord->setChecked(text("userDefField4") == QStringLiteral("是"));
    // Trimming undoes the single space that save() stores for an empty path.
    edtRecordPath->setText(text("userDefField5").trimmed());
    chkCtrlF1->setChecked(IniFile(iniPath()).readBool(kTelSection, kTelKey, false));
    // Called by hand, since the signal stays silent when the stored type is the one already shown.
    // This handler does not look at m_loading.
    mobileTypeChanged();
    m_loading = false;
}

void TFComSetup::mobileTypeChanged()
{
    const bool wifi = cbbMobileType->currentText() == kWifi;
    edtRandCode->setEnabled(wifi);
    // The label has no member of its own, so it is found by the object name given in buildWindow.
    if (QWidget* l = findChild<QWidget*>(QStringLiteral("lblRandCode")))
        l->setEnabled(wifi);
}

// When the user picks another device, its usual rate is filled in: 1200 for the dedicated modem,
// which save() insists on, and 57600 for the FSK one. The USB one needs neither, so its rate is
// emptied and its port closed.
void TFComSetup::equipmentChanged()
{
    if (m_loading)
        return;
    const QString equipment = cbbEquip->currentText();
    if (equipment == kDedicated) {
        selectText(cbbTelRate, QStringLiteral("1200"));
    } else if (equipment == kFsk) {
        selectText(cbbTelRate, QStringLiteral("57600"));
    } else if (equipment == kUsb) {
        selectText(cbbTelRate, QString());
        selectText(cbbTelPort, PortNames::closedName());
    }
}

// Writes the choice and passes it on at once, without waiting for save(). Leaving the window with
// the exit button therefore does not take it back.
void TFComSetup::ctrlF1Toggled(bool on)
{
    if (m_loading)
        return;
    IniFile(iniPath()).writeBool(kTelSection, kTelKey, on);
    if (m_registerCtrlF1)
        m_registerCtrlF1(on);
}

void TFComSetup::chooseRecordFolder()
{
    const QString folder = FileDialogs::instance()->getExistingDirectory(
        this, QStringLiteral("请选择一个文件夹"), edtRecordPath->text());
    // Cancelling the dialog gives an empty name, and the path already entered stays.
    if (!folder.isEmpty())
        edtRecordPath->setText(folder);
}

// Lists the serial ports for information only; nothing in the window changes. The description is
// added where the system gives one.
void TFComSetup::showPorts()
{
    QStringList lines;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        QString line = info.systemLocation();
        if (!info.description().isEmpty())
            line += QStringLiteral("  ") + info.description();
        lines << line;
    }
    Msg::info(lines.isEmpty() ? QStringLiteral("系统没有列出串口。模拟器或其它设备可在端口框中直接输入设备路径。")
                              : QStringLiteral("系统列出的串口：\n") + lines.join(QLatin1Char('\n')));
}

void TFComSetup::openHelp(const QString& fileName)
{
    OpenAddress::open(QUrl::fromLocalFile(DM_ADOConn->getApplicationPath() + fileName));
}

// All checks come before the first write, so a refused combination leaves the table as it was.
// Each refusal returns false and keeps the window open for correction.
bool TFComSetup::save()
{
    const QString type = cbbMobileType->currentText();
    const QString port = cbbComPort->currentText().trimmed();
    // Trimmed like the phone's port, so a stray blank does not hide that both are the same. The
    // comparison of the texts below exempts empty and closed ports, since neither names a port in
    // use.
    const QString telPort = cbbTelPort->currentText().trimmed();
    const QString equipment = cbbEquip->currentText();
    if (type == kWifi && edtRandCode->text().trimmed().isEmpty()) {
        Msg::info(QStringLiteral("您选择的手机类型为安卓(Wifi)，请设置Wifi认证码 。"));
        edtRandCode->setFocus();
        return false;
    }
    // Two names of one device ("COM3" and "/dev/ttyS2", a link and its target) are one port too.
    if ((port == telPort && !port.isEmpty() && port != PortNames::closedName())
        || PortNames::sameDevice(port, telPort)) {
        Msg::warning(QStringLiteral("手机连接端口和座机来电端口是不同的资源，不能相同。"));
        return false;
    }
    // The box does not offer this device, but load() adds a stored value that is not on the list,
    // so it can still be selected here.
    if (equipment == QStringLiteral("多路接收盒")) {
        Msg::warning(QStringLiteral("该版本不支持多路接收盒。"));
        cbbEquip->setFocus();
        return false;
    }
    if (equipment == kDedicated && cbbTelRate->currentText() != QStringLiteral("1200")) {
        Msg::warning(QStringLiteral("专用猫的速率请选择1200。"));
        cbbTelRate->setFocus();
        return false;
    }
    QString recordPath = edtRecordPath->text();
    // An empty path is stored as one space. load() trims it away again, and an unchanged empty
    // path compares equal to the stored space.
    if (recordPath.trimmed().isEmpty())
        recordPath = QStringLiteral(" ");

    const QList<std::pair<QString, QVariant>> values = {
        {QStringLiteral("userDefField2"), type},
        {QStringLiteral("PortType4"), edtRandCode->text()},
        {QStringLiteral("Comport"), port},
        {QStringLiteral("ComRate"), cbbComRate->currentText().toInt()},
        {QStringLiteral("TelPort"), telPort},
        {QStringLiteral("TelRate"), cbbTelRate->currentText()},
        {QStringLiteral("PortType3"), equipment},
        {QStringLiteral("IsAutoRecieve"), int(chkAutoRecieve->isChecked())},
        {QStringLiteral("IsBeepError"), int(chkBeepError->isChecked())},
        {QStringLiteral("IsShowTel"), int(chkShowTel->isChecked())},
        {QStringLiteral("userDefField3"), yesNo(chkDisPreHeader->isChecked())},
        {QStringLiteral("userDefField4"), yesNo(chkAutoRecord->isChecked())},
        {QStringLiteral("userDefField5"), recordPath},
    };
    // Without a stored row there is nothing to compare with, so the first save writes in any case.
    bool changed = !m_hasRow;
    QStringList columns;
    QVariantList bound;
    for (const auto& [column, value] : values) {
        // Names and values are collected in the same loop, so each placeholder meets the value of
        // its column.
        columns << column;
        bound << value;
        // Compared as text, because the stored type may differ from the widget's: a stored 1 and
        // an int 1 both read "1".
        if (m_hasRow && m_row.value(column).toString() != value.toString())
            changed = true;
    }
    if (changed) {
        QString sql;
        if (m_hasRow) {
            // The join puts " = ?, " between the names and the pattern supplies the last one:
            // columns a and b give "set a = ?, b = ?". There is no where clause, as the table is
            // treated as holding a single row.
            sql = QStringLiteral("update S_ComSetup set %1 = ?").arg(columns.join(QStringLiteral(" = ?, ")));
        } else {
            // One question mark per column: three columns would give "values (?, ?, ?)".
            sql = QStringLiteral("insert into S_ComSetup (%1) values (%2)")
                      .arg(columns.join(QStringLiteral(", ")),
                          QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
        }
        QString error;
        if (!Db::exec(DM_ADOConn->ADOConn(), sql, bound, &error)) {
            Msg::error(QStringLiteral("无法保存设置信息。\n\r\n\r保存出错。"));
            return false;
        }
    }
    // Runs even when nothing was written, and has to come before DoInitTrd, which sets up the
    // devices.
    DM_ADOConn->SelectComSetup();
    QString done = QStringLiteral("保存完成！");
    // A false result means that the devices are not being set up right now, and the message tells
    // the user why: a run is still sending, or an earlier set-up has not finished. Without an
    // outbox window only the plain message appears.
    if (FSmsState && !FSmsState->DoInitTrd()) {
        done += FSmsState->isSending() ? QStringLiteral("\r\n正在发送短信，新的设置将在发送结束后生效。")
                                       : QStringLiteral("\r\n设备正在初始化，完成后将按新的设置再初始化一次。");
    }
    Msg::info(done);
    setModalResult(mrOk);
    return true;
}
