/*
 * Runs the dialing window for one customer. setTelNo() loads the customer, fills the number list
 * and selects a number, which makes numberChosen() fill the dial boxes; dialSucceeded() and
 * callRecordWritten() then take up the results of a dial. The summary box is tied to those calls:
 * m_summaryPending marks text not yet stored, and m_summaryRecord tells which call record holds
 * the stored text, so that one call's summary does not end up on the next. A successful dial or a
 * directory move turns the modal code to mrOk.
 */
#include "messaging/DialUp.h"

#include "core/logic/UnitDM.h"
#include "customers/logic/CardQueries.h"
#include "customers/logic/Directories.h"
#include "messaging/DialChangeNode.h"
#include "messaging/RecordCall.h"
#include "messaging/SmsState.h"
#include "messaging/logic/TelRecords.h"
#include "platform/DataGrid.h"
#include "platform/HowSendList.h"
#include "platform/NotProvided.h"
#include "platform/PickListEditor.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Database.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/PagedQueryModel.h"
#include "platform/logic/PickList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// Points at the window built last and turns null when that window is destroyed.
QPointer<TFDialUp> FDialUp;

namespace {
const QString kSubjects = QStringLiteral("TelSubject.ini");

TFDialUp::Windows& windows()
{
    static TFDialUp::Windows w;
    return w;
}

QSqlDatabase database()
{
    return DM_ADOConn->ADOConn();
}
} // namespace

// Set it before a window is built: buildWindow() marks the buttons by the callbacks present at
// that time, and nothing here marks them again.
void TFDialUp::setContactRecord(decltype(Windows::contactRecord) editor)
{
    windows().contactRecord = std::move(editor);
}

void TFDialUp::setSendSms(decltype(Windows::sendSms) window)
{
    windows().sendSms = std::move(window);
}

TFDialUp::TFDialUp(QWidget* owner)
    : DialWindow(owner, QString(), QStringLiteral("拨号功能说明.pdf"))
{
    setObjectName(QStringLiteral("TFDialUp"));
    setWindowTitle(QStringLiteral("自动拨号"));
    buildWindow();
    // 2. The summary pick list.
    PickListEditor::loadItems(cbbSubject, applicationPath() + kSubjects);
    // Whatever text the loading left in the box is dropped, so no listed summary passes for this
    // call's.
    cbbSubject->setEditText(QString());
    m_summaryChanged = false;
    m_modalCode = mrCancel;
    FDialUp = this;
}

TFDialUp::~TFDialUp() = default;

void TFDialUp::buildWindow()
{
    const char* names[7] = {"lblName", "lblSex", "lblPosition", "lblCompany", "lblTelCode", "lblMobile", "lblTel"};
    const char* captions[7] = {"姓名：", "性别：", "职务：", "公司：", "区号：", "手机：", "电话："};
    auto* customer = new QGroupBox(QStringLiteral("客户"), this);
    auto* customerGrid = new QGridLayout(customer);
    for (int i = 0; i < 7; ++i) {
        m_labels[i] = new QLabel(customer);
        m_labels[i]->setObjectName(QLatin1String(names[i]));
        customerGrid->addWidget(new QLabel(QString::fromUtf8(captions[i]), customer), i, 0);
        customerGrid->addWidget(m_labels[i], i, 1);
    }
    lstTel = new QListWidget(this);
    lstTel->setObjectName(QStringLiteral("lstTel"));
    lstTel->setMaximumHeight(90);
    connect(lstTel, &QListWidget::currentRowChanged, this, [this] { numberChosen(); });

    btnSubject = new QPushButton(QStringLiteral("通话摘要："), this);
    btnSubject->setObjectName(QStringLiteral("btnSubject"));
    btnSubject->setToolTip(QStringLiteral("点击这里进行维护"));
    btnSubject->setEnabled(false);
    cbbSubject = new QComboBox(this);
    cbbSubject->setObjectName(QStringLiteral("cbbSubject"));
    cbbSubject->setEditable(true);
    cbbSubject->setEnabled(false);
    connect(cbbSubject, &QComboBox::editTextChanged, this, [this] {
        // Counts as typing only while the window shows, so filling the list in the constructor
        // sets no flag. The two flags end at different times: pending at a successful write,
        // changed at close.
        if (isVisible())
            m_summaryChanged = m_summaryPending = true;
    });
    connect(btnSubject, &QPushButton::clicked, this,
        [this] { TFHowSendList::editComboList(this, cbbSubject, kSubjects, QStringLiteral("编辑通话摘要")); });
    // Recording opens the summary controls and its end leaves them open, so the summary can still
    // be typed afterwards.
    connect(recorder, &TFRecordCall::recordingChanged, this, [this](bool on) {
        if (on) {
            cbbSubject->setEnabled(true);
            btnSubject->setEnabled(true);
        }
    });

    lblNode = new QLabel(this);
    lblNode->setObjectName(QStringLiteral("lblNode"));
    BB_ChangeNode = new QPushButton(QStringLiteral("更改"), this);
    BB_ChangeNode->setObjectName(QStringLiteral("BB_ChangeNode"));
    BB_ChangeNode->setEnabled(false);
    BB_Sms = new QPushButton(QStringLiteral("发短信"), this);
    BB_Sms->setObjectName(QStringLiteral("BB_Sms"));
    BB_AddHis = new QPushButton(QStringLiteral("添加交流记录F1"), this);
    BB_AddHis->setObjectName(QStringLiteral("BB_AddHis"));
    NotProvided::mark(BB_Sms, bool(windows().sendSms));
    NotProvided::mark(BB_AddHis, bool(windows().contactRecord));
    connect(BB_ChangeNode, &QPushButton::clicked, this, &TFDialUp::changeNode);
    connect(BB_Sms, &QPushButton::clicked, this, &TFDialUp::sendSms);
    connect(BB_AddHis, &QPushButton::clicked, this, &TFDialUp::addHistory);

    m_history = new PagedQueryModel(this);
    DBGE_His = new DataGrid(this);
    DBGE_His->setObjectName(QStringLiteral("DBGE_His"));
    DBGE_His->setModel(m_history);
    DBGE_His->view()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(DBGE_His, &DataGrid::rowDoubleClicked, this, &TFDialUp::editHistory);

    auto* note = new QLabel(
        QStringLiteral(
            "注：1、如果使用CDMA无线固话、GSM无线固话进行拨号，需要勾选上面的相应的设备，并且在通讯设置窗口中，"
            "正确设置端口，手机类型选常规。点“手机拨打”按钮进行拨打。\r\n\r\n2、无线固话（也叫做无线座机）是手机，"
            "不是座机，所以需要点“手机拨打”进行拨号。"),
        this);
    note->setObjectName(QStringLiteral("lblNote"));
    note->setWordWrap(true);

    auto* left = new QVBoxLayout;
    left->addWidget(customer);
    left->addWidget(lstTel);
    left->addWidget(settingsBox());
    left->addWidget(note);
    auto* subject = new QHBoxLayout;
    subject->addWidget(btnSubject);
    subject->addWidget(cbbSubject, 1);
    auto* node = new QHBoxLayout;
    node->addWidget(new QLabel(QStringLiteral("所属目录："), this));
    node->addWidget(lblNode, 1);
    node->addWidget(BB_ChangeNode);
    node->addWidget(BB_Sms);
    node->addWidget(BB_AddHis);
    auto* right = new QVBoxLayout;
    right->addWidget(dialBox());
    right->addWidget(recorder);
    right->addLayout(subject);
    right->addLayout(node);
    right->addWidget(DBGE_His, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    resize(900, 600);
}

void TFDialUp::setTelNo(const QString& scustomName, const QString& sPostion, const QString& sCompany,
    const QString& sSex, const QString& sCustomId, const QString& sTelNo, const QString& sMobileNo,
    const QString& sTelCode, const QString& ANodeID)
{
    // Set before the number list is built: both customerNumbers() and numberChosen() use it.
    m_areaCode = sTelCode.trimmed();
    bool ok = false;
    m_customId = sCustomId.trimmed().toInt(&ok);
    if (!ok)
        m_customId = -1;
    m_customName = scustomName;
    m_mobile = sMobileNo;
    const QString texts[7] = {scustomName, sSex, sPostion, sCompany, m_areaCode, sMobileNo, sTelNo};
    for (int i = 0; i < 7; ++i)
        m_labels[i]->setText(texts[i]);
    // Recordings of this window are named after the customer.
    setRecordingKey(QString::number(m_customId));
    recorder->setCallRecord(-1, QString::number(m_customId));

    const QStringList numbers = DialSetup::customerNumbers(sMobileNo, sTelNo, m_areaCode);
    {
        // Signals are held back while the list is swapped, so numberChosen() does not run on a
        // half-filled list; the selection below triggers it.
        const QSignalBlocker block(lstTel);
        lstTel->clear();
        lstTel->addItems(numbers);
    }
    const int chosen = DialSetup::preselected(numbers, m_areaCode);
    if (chosen >= 0)
        lstTel->setCurrentRow(chosen);
    else {
        // Nothing to preselect: without this the previous customer's number would stay ready to
        // dial.
        edtDialTel->clear();
        edtDialMobile->clear();
    }

    loadHistory();
    m_nodeId = ANodeID.trimmed().toInt(&ok);
    if (!ok)
        m_nodeId = -1;
    lblNode->setText(Directories::nameOf(database(), m_nodeId));
}

void TFDialUp::setChangeNodeEnabled(bool enabled)
{
    BB_ChangeNode->setEnabled(enabled);
}

void TFDialUp::numberChosen()
{
    // No current row, as in an emptied list, leaves the dial boxes alone; setTelNo() clears them
    // itself.
    QListWidgetItem* item = lstTel->currentItem();
    if (!item)
        return;
    setDialStrings(DialSetup::forCustomer(item->text(), m_areaCode, settings(), mobileOrigin()));
}

// Shows the customer's contact records, newest first. CHistoryID is hidden from the user but stays
// in the model, since editHistory() reads it and finds its row by it.
void TFDialUp::loadHistory()
{
    const BoundQuery q = CardQueries::contactRecords(m_customId);
    m_history->setTitle(QStringLiteral("recTime"), QStringLiteral("记录时间"));
    m_history->setTitle(QStringLiteral("whoDo"), QStringLiteral("经办人"));
    m_history->setTitle(QStringLiteral("recSubject"), QStringLiteral("记录摘要"));
    m_history->setTitle(QStringLiteral("howDo"), QStringLiteral("处理意见"));
    m_history->setTitle(QStringLiteral("isDone"), QStringLiteral("已处理"));
    m_history->setFormat(QStringLiteral("isDone"), PagedQueryModel::Format::YesNo);
    m_history->setTitle(QStringLiteral("nextTime"), QStringLiteral("下次联系时间"));
    m_history->setTitle(QStringLiteral("NextContent"), QStringLiteral("下次联系内容"));
    m_history->setTitle(QStringLiteral("recNo"), QStringLiteral("记录编号"));
    m_history->setDefaultOrder(QStringLiteral("recTime DESC"));
    if (!m_history->setQuery(database(), q.sql, q.values, QStringLiteral("CHistoryID")))
        addStatus(m_history->lastError());
    DBGE_His->setColumnHidden(QStringLiteral("CHistoryID"), true);
}

void TFDialUp::dialSucceeded(const QString&, const QString& callKind)
{
    // Calls through a mobile open the summary here; for other kinds recording does, through
    // recordingChanged.
    if (callKind == TelRecords::kMobileOut) {
        cbbSubject->setEnabled(true);
        btnSubject->setEnabled(true);
    }
    QString error;
    // The customer was contacted today.
    const QString now = DbDates::text(Clock::now());
    // An error is shown but does not undo the dial: the summary handling and mrOk below still
    // follow.
    if (!Db::exec(database(),
            QStringLiteral("update S_CustomInfo set LastTraceDate = ?, AlarmDate = ? where CustomId = ?"),
            {now, now, m_customId}, &error))
        Msg::plain(QStringLiteral("Error code 004:") + error);
    m_modalCode = mrOk;
    // Say the box's text is stored on call 41 and callRecordId() now gives 42. With nothing typed
    // since, 41 differs from 42 and the box is emptied; with text typed since, that text goes to
    // 42. If the id is negative, writeSummary() leaves the text pending and callRecordWritten()
    // can store it later.
    if (m_summaryPending) {
        // Typed between calls: it belongs to this one.
        writeSummary(callRecordId());
    } else if (m_summaryRecord != callRecordId() && !cbbSubject->currentText().isEmpty()) {
        // The summary in the box is an earlier call's: this call starts without one.
        const QSignalBlocker block(cbbSubject);
        // Unblocked, the change would count as typing and mark an empty summary as pending for
        // this call.
        cbbSubject->setEditText(QString());
    }
}

void TFDialUp::callRecordWritten(qint64 telRecordId)
{
    writeSummary(telRecordId);
}

void TFDialUp::writeSummary(qint64 telRecordId)
{
    // A negative id means no call record; the summary stays pending for a later call of this
    // method.
    if (!m_summaryPending || telRecordId < 0)
        return;
    QString error;
    // On failure the pending flag stays set, so the next write or canClose() tries again.
    if (!TelRecords::setSummary(database(), telRecordId, cbbSubject->currentText(), &error)) {
        Msg::plain(error);
        return;
    }
    // From here dialSucceeded() can tell whether the box's text belongs to the current call.
    m_summaryPending = false;
    m_summaryRecord = telRecordId;
    // Each call's summary is offered again, not only the last one of the window.
    TFRecordCall::rememberSummary(cbbSubject, applicationPath() + kSubjects);
}

// Moves the customer in the database first; m_nodeId and the label follow only when that worked,
// so the window keeps showing the stored directory.
void TFDialUp::changeNode()
{
    auto* picker = new TFDialChangeNode(this);
    picker->setNodeID(QString::number(m_nodeId));
    if (picker->ShowModal() != mrOk)
        return;
    const int target = picker->newNodeId();
    if (target == m_nodeId)
        return;
    QString error;
    if (!Db::exec(database(), QStringLiteral("update S_CustomInfo set nodeId = ? where CustomId = ?"),
            {target, m_customId}, &error)) {
        Msg::plain(error);
        return;
    }
    m_nodeId = target;
    lblNode->setText(Directories::nameOf(database(), m_nodeId));
    m_modalCode = mrOk;
}

void TFDialUp::sendSms()
{
    if (!windows().sendSms)
        return;
    // The outbox's own option is brought in line with this window's checkbox before the message
    // window opens.
    if (FSmsState && FSmsState->chkFwtSms)
        FSmsState->chkFwtSms->setChecked(chkIsFwt->isChecked());
    windows().sendSms(this, m_mobile, m_customName + QStringLiteral("您好，"));
}

// The id -1 asks for a new record; the grid is reread only when the editor reports OK.
void TFDialUp::addHistory()
{
    if (windows().contactRecord && windows().contactRecord(this, m_customId, -1))
        m_history->refresh();
}

void TFDialUp::editHistory()
{
    const int row = DBGE_His->view()->currentIndex().row();
    if (!windows().contactRecord || row < 0)
        return;
    // Read before the editor runs: an edited time can move the record, as rows are sorted by
    // recTime, so the row number may no longer fit afterwards.
    const int id = m_history->value(row, QStringLiteral("CHistoryID")).toInt();
    if (!windows().contactRecord(this, m_customId, id))
        return;
    m_history->refresh();
    const int again = m_history->findRow(QStringLiteral("CHistoryID"), id);
    if (again >= 0)
        DBGE_His->view()->selectRow(again);
}

void TFDialUp::keyPressEvent(QKeyEvent* event)
{
    // When the button is disabled, F1 goes to the base class like other keys.
    if (event->key() == Qt::Key_F1 && BB_AddHis->isEnabled()) {
        BB_AddHis->click();
        return;
    }
    DialWindow::keyPressEvent(event);
}

bool TFDialUp::canClose()
{
    // Runs before the summary is handled, so callRecordId() below is read after it.
    closeDown();
    if (m_summaryChanged) {
        TFRecordCall::rememberSummary(cbbSubject, applicationPath() + kSubjects);
        // A summary typed after the last write belongs to the last call all the same.
        writeSummary(callRecordId());
        m_summaryChanged = false;
    }
    // Closing is not refused, even when the last summary could not be written.
    return true;
}
