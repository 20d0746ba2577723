/*
 * Records a phone call to a file and notes the recording in the call record in the database. The
 * record must be known first, through appendRecord() for the panel's own calls or setCallRecord()
 * for a dialing window's. startRecording() then picks a free file name, stores the start and runs
 * a timer for the clock and the level bar; stopRecording() stores the file and the length. A stop
 * can come from the button, the recorder itself, a new start or the destructor. Without a sound
 * input the same states are passed through with an empty m_file.
 */
#include "messaging/RecordCall.h"

#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "messaging/PlayOgg.h"
#include "messaging/SmsState.h"
#include "messaging/logic/RecordingFiles.h"
#include "messaging/logic/TelRecords.h"
#include "platform/HowSendList.h"
#include "platform/PickListEditor.h"
#include "platform/logic/Clock.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/PickList.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

QPointer<TFRecordCall> FRecordCall;

namespace {
const QString kSubjects = QStringLiteral("TelSubject.ini");
const QColor kSkyBlue(0xA6, 0xCA, 0xF0);

QSqlDatabase database()
{
    return DM_ADOConn->ADOConn();
}

void outboxLog(const QString& line)
{
    if (FSmsState)
        FSmsState->addLog(line);
}
} // namespace

TFRecordCall::TFRecordCall(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TFRecordCall"));
    setWindowTitle(QStringLiteral("录音"));
    setAutoFillBackground(true);

    lblTime = new QLabel(QStringLiteral("0:00:00"), this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    btnSubject = new QPushButton(QStringLiteral("通话摘要"), this);
    btnSubject->setObjectName(QStringLiteral("btnSubject"));
    btnSubject->setToolTip(QStringLiteral("点击这里进行维护"));
    cbbSubject = new QComboBox(this);
    cbbSubject->setObjectName(QStringLiteral("cbbSubject"));
    cbbSubject->setEditable(true);
    cbbSubject->setMinimumWidth(200);
    BB_RecStart = new QPushButton(QStringLiteral("开始录音"), this);
    BB_RecStart->setObjectName(QStringLiteral("BB_RecStart"));
    BB_RecStop = new QPushButton(QStringLiteral("停止"), this);
    BB_RecStop->setObjectName(QStringLiteral("BB_RecStop"));
    BB_RecPlay = new QPushButton(QStringLiteral("播放"), this);
    BB_RecPlay->setObjectName(QStringLiteral("BB_RecPlay"));
    BB_RecDelete = new QPushButton(QStringLiteral("删除"), this);
    BB_RecDelete->setObjectName(QStringLiteral("BB_RecDelete"));
    pbLevel = new QProgressBar(this);
    pbLevel->setObjectName(QStringLiteral("pbLevel"));
    pbLevel->setRange(0, 40);
    pbLevel->setTextVisible(false);
    pbLevel->setVisible(false);
    for (QPushButton* b : {BB_RecStop, BB_RecPlay, BB_RecDelete})
        b->setEnabled(false);

    auto* row1 = new QHBoxLayout;
    row1->addWidget(btnSubject);
    row1->addWidget(cbbSubject, 1);
    row1->addWidget(lblTime);
    auto* row2 = new QHBoxLayout;
    for (QPushButton* b : {BB_RecStart, BB_RecStop, BB_RecPlay, BB_RecDelete})
        row2->addWidget(b);
    row2->addWidget(pbLevel, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(row1);
    layout->addLayout(row2);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("tmrRecord"));
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &TFRecordCall::tick);
    connect(BB_RecStart, &QPushButton::clicked, this, [this] { startRecording(); });
    connect(BB_RecStop, &QPushButton::clicked, this, &TFRecordCall::stopRecording);
    connect(BB_RecPlay, &QPushButton::clicked, this, &TFRecordCall::playRecording);
    connect(BB_RecDelete, &QPushButton::clicked, this, &TFRecordCall::deleteRecording);
    connect(btnSubject, &QPushButton::clicked, this, &TFRecordCall::editSubjects);
    // Text set by code before the panel is shown does not count as a change by the user.
    connect(cbbSubject, &QComboBox::editTextChanged, this, [this] {
        if (isVisible())
            m_summaryChanged = true;
    });
    connect(&m_recording_, &CallRecording::endedByItself, this, [this](const QString& error) {
        // The input went away or the time limit came: the file is complete, the record is written.
        if (!error.isEmpty())
            emit message(error);
        stopRecording();
    });

    // The input is tested once, here; startRecording() goes by this result for the life of the
    // panel.
    m_audioError = !CallRecording::inputAvailable(&m_audioErrorText);
    PickListEditor::loadItems(cbbSubject, applicationPath() + kSubjects);
    cbbSubject->setEditText(QString());
    m_summaryChanged = false;
    FRecordCall = this;
}

// Saves what is still open: a changed summary goes to the pick list and the call record, and a
// running recording is ended so that its record gets file and length.
TFRecordCall::~TFRecordCall()
{
    // The window around it may be half gone: nobody hears from the recorder any more.
    blockSignals(true);
    if (m_ownRecord && m_summaryChanged) {
        rememberSummary(cbbSubject, applicationPath() + kSubjects);
        writeSummary();
        m_summaryChanged = false;
    }
    if (m_recording)
        stopRecording();
}

// The comparison is by exact text with case, so "Order" is added although "order" is in the list.
// Blank text and known items leave the file untouched.
void TFRecordCall::rememberSummary(QComboBox* box, const QString& file)
{
    const QString summary = box->currentText().trimmed();
    if (summary.isEmpty() || box->findText(summary) >= 0)
        return;
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    items << summary;
    PickList::write(file, items);
    // Offered again at once; the typed text stays as it is.
    const QSignalBlocker block(box);
    // The first item added to an empty box becomes the current one and replaces the typed text,
    // hence the copy put back below; the blocker keeps this from looking like an edit.
    const QString typed = box->currentText();
    box->addItem(summary);
    box->setEditText(typed);
}

QString TFRecordCall::applicationPath() const
{
    return DM_ADOConn ? DM_ADOConn->getApplicationPath() : QString();
}

// The customer number is read as an integer: " 12 " gives 12, while empty or other text gives -1.
// On failure m_telRecordId is left negative, so startRecording() refuses until a record is there.
bool TFRecordCall::appendRecord(const QString& sCustomId, const QString& sPostCode, const QString& sTelNo,
    const QString& sMobileNo, const QString& sIncall, const QString& sFromTo)
{
    TelRecordRow row;
    bool ok = false;
    row.customId = sCustomId.trimmed().toInt(&ok);
    if (!ok)
        row.customId = -1;
    row.areaCode = sPostCode;
    row.landline = sTelNo;
    row.mobile = sMobileNo;
    row.incall = sIncall;
    row.callKind = sFromTo;
    row.when = Clock::now();
    QString error;
    m_telRecordId = TelRecords::append(database(), row, &error);
    if (m_telRecordId < 0) {
        Msg::plain(error);
        return false;
    }
    m_incall = sIncall;
    m_key = RecordingFiles::keyOfNumber(sIncall);
    // From here on the summary box belongs to this record, so writeSummary() and the destructor
    // store it.
    m_ownRecord = true;
    if (FMainFrm)
        FMainFrm->statTodayTel();
    return true;
}

// With m_ownRecord off, neither writeSummary() nor the destructor stores the summary.
void TFRecordCall::setCallRecord(qint64 telRecordId, const QString& key)
{
    m_telRecordId = telRecordId;
    m_key = key;
    m_ownRecord = false;
    btnSubject->hide();
    cbbSubject->hide();
}

// A recording still running is finished first, so its record is written before the new one begins.
// False does not always mean that nothing changed: with folder and record present but no file, the
// panel still enters the recording state, writes the start and waits for a stop.
bool TFRecordCall::startRecording()
{
    if (m_recording)
        stopRecording();
    const QString folder = RecordingFiles::folder(applicationPath());
    if (!QDir().mkpath(folder)) {
        Msg::error(QStringLiteral("Cannot create ") + folder);
        return false;
    }
    if (m_telRecordId < 0)
        return false;
    // One instant serves the file name, the call record and the elapsed time, so the three agree.
    const QDateTime start = Clock::now();
    m_file.clear();
    if (m_audioError) {
        emit message(QStringLiteral("声卡驱动没有正确安装，座机将无法录音。"));
    } else {
        // The first free name: two recordings of one second, or of one number, keep both files.
        QString error;
        // If the names for n = 1 and 2 exist, the one for n = 3 is tried. A failed start moves on
        // to the next n only if the file exists by then; the search ends at 999.
        for (int n = 1; n < 1000; ++n) {
            const QString path = folder + RecordingFiles::fileName(m_key, start, n);
            if (QFileInfo::exists(path))
                continue;
            if (m_recording_.start(path, &error)) {
                m_file = path;
                break;
            }
            if (!QFileInfo::exists(path))
                break; // not a name taken meanwhile: the input or the disk failed
        }
        if (m_file.isEmpty())
            emit message(error);
    }
    // Without a file nothing names one in the call record.
    QString error;
    // A failed write is shown, but the panel goes on recording.
    if (!TelRecords::setRecordingStarted(database(), m_telRecordId, m_file, start, &error))
        Msg::plain(error);
    else
        emit callRecordWritten(m_telRecordId);
    m_recording = true;
    BB_RecStart->setEnabled(false);
    BB_RecStop->setEnabled(true);
    BB_RecPlay->setEnabled(false);
    BB_RecDelete->setEnabled(false);
    m_started = start;
    lblTime->setText(QStringLiteral("0:00:00"));
    m_timer->start();
    pbLevel->setVisible(true);
    if (isVisible())
        BB_RecStop->setFocus();
    setArea(true);
    emit message(QStringLiteral("正在录音......"));
    emit recordingChanged(true);
    return !m_file.isEmpty();
}

void TFRecordCall::tick()
{
    if (!m_recording)
        return;
    // QProgressBar ignores a value outside its range, here 0 to 40, so a higher level would leave
    // the bar where it was.
    pbLevel->setValue(qRound(m_recording_.levels()[0]));
    // Taken from the start time and not from counted ticks, so late timer events do not make the
    // display drift.
    lblTime->setText(TelRecords::elapsedText(m_started.msecsTo(Clock::now())));
}

// Has no effect when no recording runs, so a second stop writes nothing to the record.
void TFRecordCall::stopRecording()
{
    if (!m_recording)
        return;
    pbLevel->setVisible(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    // The recorder is stopped first, so that the file is finished before it is copied and named in
    // the record. A failure is only reported: the panel must still leave the recording state.
    const bool written = m_recording_.stop(&error);
    QApplication::restoreOverrideCursor();
    if (!written)
        emit message(error);
    m_timer->stop();
    lblTime->setText(TelRecords::elapsedText(m_started.msecsTo(Clock::now())));
    m_recording = false;
    BB_RecStart->setEnabled(true);
    BB_RecStop->setEnabled(false);
    BB_RecPlay->setEnabled(!m_file.isEmpty());
    BB_RecDelete->setEnabled(!m_file.isEmpty());

    // m_file stays the file as first recorded, which playRecording() uses; only the call record
    // names the copy. If the target folder is missing or the copy fails, the record keeps the
    // first path.
    QString stored = m_file;
    const QString target = DM_ADOConn ? DM_ADOConn->getRecordPath().trimmed() : QString();
    if (!m_file.isEmpty() && !target.isEmpty()) {
        if (QFileInfo(target).isDir()) {
            const QString copy = RecordingFiles::copyToFolder(m_file, target);
            if (!copy.isEmpty())
                stored = copy;
            else
                outboxLog(QStringLiteral("复制录音文件出错，目标文件夹：") + target
                    + QStringLiteral("可能没有写权限，录音文件将保存至默认文件夹。"));
        } else {
            outboxLog(QStringLiteral("录音文件夹不存在：") + target + QStringLiteral("，录音文件将保存至默认文件夹。"));
        }
    }
    // The length is left empty when there is no file, although the label showed a running time.
    if (!TelRecords::setRecordingFinished(
            database(), m_telRecordId, stored, m_file.isEmpty() ? QString() : lblTime->text(), &error))
        Msg::plain(error);
    else
        emit callRecordWritten(m_telRecordId);
    writeSummary();
    // The summary was just handed to the record, so the destructor need not do it again.
    m_summaryChanged = false;
    setArea(false);
    emit message(QStringLiteral("录音完成。"));
    emit recordingChanged(false);
}

// If the record cannot be cleared, the buttons stay enabled and the user can try again. On success
// m_file keeps its value, and only the disabled buttons keep it from being played from here.
void TFRecordCall::deleteRecording()
{
    QString error;
    if (!TelRecords::clearRecording(database(), m_telRecordId, &error)) {
        Msg::plain(error);
        return;
    }
    emit callRecordWritten(m_telRecordId);
    writeSummary();
    BB_RecDelete->setEnabled(false);
    BB_RecPlay->setEnabled(false);
}

void TFRecordCall::playRecording()
{
    auto* player = new TFPlayOgg(window());
    // Must come before the click, because the player reads the shared name when play() opens the
    // file.
    TFPlayOgg::setFileName(m_file);
    // If the file is refused, the warning comes first and the window still opens, idle.
    player->BB_Play->click();
    player->ShowModal();
}

void TFRecordCall::editSubjects()
{
    TFHowSendList::editComboList(window(), cbbSubject, kSubjects, QStringLiteral("编辑通话摘要"));
}

// Hands over the text as it stands, even when empty; nothing is written without a record or for a
// dialing window's call.
void TFRecordCall::writeSummary()
{
    if (!m_ownRecord || m_telRecordId < 0)
        return;
    QString error;
    if (!TelRecords::setSummary(database(), m_telRecordId, cbbSubject->currentText(), &error))
        Msg::plain(error);
}

// The colour shows because the constructor turned on autoFillBackground; without it a child widget
// does not fill its area with the window colour.
void TFRecordCall::setArea(bool recording)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, recording ? kSkyBlue : QApplication::palette().color(QPalette::Window));
    setPalette(p);
}

// Edits count from the moment the panel is shown, so what was filled in before is not taken for
// the user's.
void TFRecordCall::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_summaryChanged = false;
}
