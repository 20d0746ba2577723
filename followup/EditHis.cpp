/*
 * Edits one contact record, new or stored, and saves it together with its reminder and, if ticked,
 * an entry in a phone's calendar. A record enters through EditState, or through setCustomId
 * followed by BB_appendClick; both paths fill the window with showRecord and keep the starting
 * state in m_record, against which hasUnsavedChanges compares the fields. Edits of the next
 * contact time pass through nextTimeEdited, which notes the change for the save. BB_SaveClick goes
 * straight to writeRecord, or waits for the phone's answer first. m_loading keeps values set by
 * the program from counting as the user's edits.
 */
#include "followup/EditHis.h"

#include "core/logic/UnitDM.h"
#include "followup/FollowupLinks.h"
#include "followup/MySch.h"
#include "followup/SetupHis.h"
#include "platform/HowSendList.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Clock.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/Registry.h"
#include "ui_EditHis.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>

namespace {
const QString kMobileSection = QStringLiteral("MOBILE");
const QString kWifiPhones = QStringLiteral("安卓(Wifi)");

QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// A pick list, kept sorted; the text in the box stays.
void fillList(QComboBox* combo, const QString& file)
{
    // Loading and sorting can change the current entry and with it the edit text, so the text is
    // read before them and put back last.
    const QString text = combo->currentText();
    PickListEditor::loadItems(combo, AppInfo::appFile(file));
    combo->model()->sort(0);
    combo->setEditText(text);
}

void markBlue(QLabel* label)
{
    label->setStyleSheet(QStringLiteral("color: blue;"));
    label->setCursor(Qt::PointingHandCursor);
}
} // namespace

TFEditHis::TFEditHis(QWidget* owner)
    : FormBase(owner)
    , ui(std::make_unique<Ui::TFEditHis>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("TFEditHis"));
    setWindowTitle(QStringLiteral("编辑客户交流记录"));
    ui->dtRecTime->setMode(DateTimeBox::Mode::Date);
    // Without NoInsert, Enter in one of these boxes would add the typed text to its list, although
    // the entries come from the list files.
    for (QComboBox* combo : {ui->cbbSubject, ui->cbbHowDo, ui->cbbNextContent})
        combo->setInsertPolicy(QComboBox::NoInsert);

    // Opening: the pick lists, the default phone and the tick, the planning settings.
    fillList(ui->cbbSubject, kSubjectList);
    fillList(ui->cbbHowDo, kHowDoList);
    fillList(ui->cbbNextContent, kNextList);
    const IniFile defaults(AppInfo::appFile(kDefaultsFile));
    ui->edtDefaultPhone->setText(defaults.readString(kMobileSection, QStringLiteral("name")));
    ui->chkUpload->setChecked(defaults.readBool(kMobileSection, QStringLiteral("checked")));
    // toggled is connected further down, so setting the tick above does not colour it and
    // uploadTicked is called directly.
    uploadTicked();
    m_settings = NextContact::Settings::read(AppInfo::appFile(NextContact::kSettingsFile));
    // The upload is offered for a new record only.
    ui->chkUpload->setEnabled(false);
    ui->lblDefaultPhone->setEnabled(false);
    ui->cbbPhone->setEnabled(false);
    m_defaultChanged = false;

    for (QLabel* label : {ui->lblCustomName, ui->lblSubject, ui->lblHowDo, ui->lblNextContent, ui->lblNextTime}) {
        markBlue(label);
        label->installEventFilter(this);
    }
    ui->lblCustomName->setStyleSheet(QString());
    // clicked comes from the user's click and not from setChecked, so quickChosen and drawInterval
    // can set the ticks without calling quickChosen again. The index i is the position in
    // quickChoices.
    const QList<QCheckBox*> quick = quickChoices();
    for (int i = 0; i < quick.size(); ++i)
        connect(quick[i], &QCheckBox::clicked, this, [this, i] { quickChosen(i); });
    connect(ui->dtNextTime, &DateTimeBox::edited, this, &TFEditHis::nextTimeEdited);
    connect(ui->dtRecTime, &DateTimeBox::edited, this, &TFEditHis::drawInterval);
    connect(ui->btnToday, &QPushButton::clicked, this, [this] {
        ui->dtRecTime->setDateTime(QDateTime(Clock::today(), QTime(0, 0)));
        drawInterval();
    });
    connect(ui->cbbPhone, &QComboBox::currentIndexChanged, this, [this] {
        if (isVisible() && !m_loading)
            m_defaultChanged = true;
    });
    connect(ui->chkUpload, &QCheckBox::toggled, this, [this] {
        uploadTicked();
        if (isVisible() && !m_loading)
            m_defaultChanged = true;
    });
    connect(ui->BB_append, &QPushButton::clicked, this, &TFEditHis::BB_appendClick);
    connect(ui->BB_Save, &QPushButton::clicked, this, &TFEditHis::BB_SaveClick);
    connect(ui->BB_Close, &QPushButton::clicked, this, [this] { setModalResult(m_closeResult); });
}

TFEditHis::~TFEditHis() = default;

// The order must match NextContact::kQuickChoices, because quickChosen uses one index for both;
// drawInterval likewise takes bar.ticked as a position in this list.
QList<QCheckBox*> TFEditHis::quickChoices() const
{
    return {ui->chkQuick3, ui->chkQuick7, ui->chkQuick15, ui->chkQuick30, ui->chkQuick60, ui->chkQuick90,
        ui->chkQuick180, ui->chkQuick365};
}

// Changes made before the window appears are dropped, so a visit without a choice by the user does
// not rewrite the defaults file.
void TFEditHis::showEvent(QShowEvent* event)
{
    m_defaultChanged = false;
    FormBase::showEvent(event);
}

void TFEditHis::showNameHint(bool show)
{
    ui->lblNotice1->setVisible(show);
    ui->lblNotice2->setVisible(show);
}

void TFEditHis::showCustomer()
{
    ui->edtCustomName->setText(m_customer.name);
    ui->edtCompany->setText(m_customer.company);
    ui->edtNodeName->setText(m_customer.nodeName);
}

// On failure the id becomes -1, which BB_appendClick and BB_SaveClick refuse, so no record can be
// begun or saved for a customer that was not loaded. With an empty error text no message is shown.
void TFEditHis::setCustomId(int aCustomId)
{
    ContactRecords::Customer customer;
    QString error;
    if (!ContactRecords::loadCustomer(db(), aCustomId, &customer, &error)) {
        if (!error.isEmpty())
            Msg::error(error);
        m_customId = -1;
        return;
    }
    m_customer = customer;
    m_customId = customer.customId;
    showCustomer();
}

bool TFEditHis::EditState(int aCHistoryID)
{
    ContactRecords::Record record;
    QString error;
    if (!ContactRecords::loadRecord(db(), aCHistoryID, &record, &error)) {
        if (!error.isEmpty())
            Msg::error(error);
        return false;
    }
    m_customId = record.customId;
    if (!ContactRecords::loadCustomer(db(), record.customId, &m_customer, &error)) {
        // A record whose customer cannot be loaded still opens, with a customer that holds only
        // the id; m_customId already has it from the record, so a save keeps the link.
        m_customer = ContactRecords::Customer {};
        m_customer.customId = record.customId;
    }
    showCustomer();
    m_record = record;
    m_recordOpen = true;
    showRecord(record);
    return true;
}

void TFEditHis::showRecord(const ContactRecords::Record& record)
{
    // With m_loading set, nextTimeEdited ignores the filling of the time box, so no hour is
    // adjusted, no day limit is checked and m_nextTimeChanged stays as it is. The prompt and the
    // bar are therefore brought up to date afterwards.
    m_loading = true;
    ui->edtRecNo->setText(record.recNo);
    ui->edtWhoDo->setText(record.whoDo);
    ui->dtRecTime->setDateTime(record.recTime);
    ui->cbbSubject->setEditText(record.recSubject);
    ui->cbbHowDo->setEditText(record.howDo);
    ui->memContent->setPlainText(record.recContent);
    ui->chkIsDone->setChecked(record.isDone);
    ui->dtNextTime->setDateTime(record.nextTime);
    ui->cbbNextContent->setEditText(record.nextContent);
    m_loading = false;
    setPrompt(record.nextTime);
    m_busy = true;
    drawInterval();
    m_busy = false;
}

ContactRecords::Record TFEditHis::recordFromFields() const
{
    // Starting from m_record carries over members that have no field in the window, such as the
    // id, so they do not count as a change in hasUnsavedChanges.
    ContactRecords::Record r = m_record;
    r.customId = m_customId;
    r.recNo = ui->edtRecNo->text();
    // A stored date with a time keeps it while its day is not changed.
    const QDateTime day = ui->dtRecTime->dateTime();
    // With 6 May 14:30 stored and 6 May in the date-only box, 14:30 is kept and no change is seen;
    // with 7 May in the box, the box's own value is taken.
    r.recTime
        = day.isValid() && m_record.recTime.isValid() && day.date() == m_record.recTime.date() ? m_record.recTime : day;
    r.whoDo = ui->edtWhoDo->text();
    r.recSubject = ui->cbbSubject->currentText();
    r.howDo = ui->cbbHowDo->currentText();
    r.recContent = ui->memContent->toPlainText();
    r.isDone = ui->chkIsDone->isChecked();
    r.nextTime = ui->dtNextTime->dateTime();
    r.nextContent = ui->cbbNextContent->currentText();
    return r;
}

bool TFEditHis::hasUnsavedChanges() const
{
    return m_recordOpen && recordFromFields() != m_record;
}

// The number is fetched before anything in the window changes, so when nextRecNo fails the window
// stays as it was. The new record starts as handled, dated today at midnight, and becomes
// m_record, so only what is entered afterwards counts as a change.
void TFEditHis::BB_appendClick()
{
    if (hasUnsavedChanges()) {
        Msg::warning(QStringLiteral("交流记录已修改，请保存！"));
        return;
    }
    if (m_customId == -1) {
        Msg::warning(QStringLiteral("请重新选择客户，请检查！"));
        return;
    }
    ContactRecords::Record record;
    QString error;
    if (!ContactRecords::nextRecNo(db(), &record.recNo, &error)) {
        Msg::error(error);
        return;
    }
    m_appendMode = true;
    record.customId = m_customId;
    record.isDone = true;
    record.whoDo = DM_ADOConn->GetLogUserName();
    record.recTime = QDateTime(Clock::today(), QTime(0, 0));
    m_record = record;
    m_recordOpen = true;
    showRecord(record);
    ui->lblPrompt->clear();
    m_nextTimeChanged = false;
    prepareUpload();
}

void TFEditHis::prepareUpload()
{
    // The upload starts out disabled and is enabled again only with a phone online; each way out
    // must clear m_loading, or later choices would be ignored as the program's own.
    ui->chkUpload->setEnabled(false);
    ui->lblDefaultPhone->setEnabled(false);
    ui->cbbPhone->setEnabled(false);
    PhoneLink* link = PhoneLink::instance();
    m_loading = true;
    if (DM_ADOConn->getMobileType() != kWifiPhones || !link || !link->handshakeOk()) {
        ui->chkUpload->setChecked(false);
        m_loading = false;
        return;
    }
    // A copy of the names: no lock of the phones table is held while the user chooses.
    QString error;
    const QStringList phones = link->onlinePhones(&error);
    ui->cbbPhone->clear();
    if (!error.isEmpty()) {
        ui->chkUpload->setChecked(false);
        m_loading = false;
        Msg::error(error);
        return;
    }
    if (phones.isEmpty()) {
        ui->chkUpload->setChecked(false);
    } else if (phones.size() == 1) {
        ui->cbbPhone->addItems(phones);
        ui->cbbPhone->setCurrentIndex(0);
        ui->chkUpload->setEnabled(true);
    } else {
        ui->cbbPhone->addItems(phones);
        // indexOf gives -1 for a default phone that is not online: with phones A, B and C, a
        // default of B selects index 1 and a default of D falls back to 0.
        const int known = int(phones.indexOf(ui->edtDefaultPhone->text()));
        ui->cbbPhone->setCurrentIndex(known >= 0 ? known : 0);
        ui->cbbPhone->setEnabled(true);
        ui->lblDefaultPhone->setEnabled(true);
        ui->chkUpload->setEnabled(true);
    }
    m_loading = false;
}

void TFEditHis::uploadTicked()
{
    ui->chkUpload->setStyleSheet(ui->chkUpload->isChecked() ? QStringLiteral("color: red;") : QString());
}

void TFEditHis::setPrompt(const QDateTime& nextTime)
{
    ui->lblPrompt->setText(nextTime.isValid()
            ? QStringLiteral("系统将于") + ui->dtNextTime->format(nextTime) + QStringLiteral("到期提醒")
            : QString());
}

void TFEditHis::nextTimeEdited()
{
    if (!isVisible() || m_loading)
        return;
    m_busy = true;
    QDateTime next = ui->dtNextTime->dateTime();
    if (next.isValid()) {
        const QDateTime working = ContactRecords::withWorkingHour(next);
        if (working != next) {
            next = working;
            ui->dtNextTime->setDateTime(next);
        }
        setPrompt(next);
        drawInterval();
        checkDayLimit(next.date());
    } else {
        // A cleared box counts as a change too: the save then removes the reminder.
        ui->lblPrompt->clear();
    }
    m_nextTimeChanged = true;
    m_busy = false;
}

void TFEditHis::quickChosen(int choice)
{
    const QList<QCheckBox*> quick = quickChoices();
    if (!isVisible() || m_busy) {
        drawInterval();
        return;
    }
    // The boxes act as one group: the clicked one is ticked again even if the click had just
    // cleared it.
    for (int i = 0; i < quick.size(); ++i)
        quick[i]->setChecked(i == choice);
    const QDateTime recTime = ui->dtRecTime->dateTime();
    const QDate base = recTime.isValid() ? recTime.date() : Clock::today();
    const QDateTime next = NextContact::quickDate(base, NextContact::kQuickChoices[std::size_t(choice)].days);
    // The comparison uses the text as the box shows it; a choice that gives the time already there
    // is no edit and leaves m_nextTimeChanged alone.
    if (ui->dtNextTime->format(next) != ui->dtNextTime->text()) {
        ui->dtNextTime->setDateTime(next);
        nextTimeEdited();
    } else {
        drawInterval();
    }
}

void TFEditHis::drawInterval()
{
    // nextTimeEdited calls this with m_busy already set, so the earlier value is restored rather
    // than false.
    const bool wasBusy = m_busy;
    m_busy = true;
    const NextContact::Interval bar = NextContact::interval(ui->dtRecTime->dateTime(), ui->dtNextTime->dateTime());
    // The maximum goes first because QProgressBar ignores a value above it: going from a maximum
    // of 30 to 90, a position of 60 would be lost in the other order.
    ui->pbInterval->setMaximum(bar.maximum);
    ui->pbInterval->setValue(bar.position);
    const QList<QCheckBox*> quick = quickChoices();
    for (int i = 0; i < quick.size(); ++i)
        quick[i]->setChecked(i == bar.ticked);
    m_busy = wasBusy;
}

void TFEditHis::checkDayLimit(const QDate& day)
{
    int count = 0;
    // The database is asked only when num is above 0; otherwise count stays 0 for the warnings. A
    // negative count means the query failed, and the warnings are then skipped.
    if (m_settings.num > 0) {
        QString error;
        count = NextContact::remindersOn(db(), day, m_record.id, &error);
        if (count < 0) {
            Msg::error(error);
            return;
        }
    }
    for (const QString& warning :
        NextContact::warnings(m_settings, day, ui->dtNextTime->text().section(' ', 0, 0), count))
        Msg::info(warning);
}

bool TFEditHis::BB_SaveClick()
{
    if (m_uploading)
        return false;
    if (m_customId == -1) {
        Msg::warning(QStringLiteral("没有保存上，请检查！"));
        return false;
    }
    const ContactRecords::Record r = recordFromFields();
    PhoneLink* link = PhoneLink::instance();
    // A disabled tick counts as no upload, so a stored record, whose upload stays disabled, goes
    // straight to the database.
    if (!ui->chkUpload->isChecked() || !ui->chkUpload->isEnabled() || !link)
        return writeRecord(false);

    if (!link->handshakeOk()) {
        Msg::warning(QStringLiteral("您选择了上传到手机，但是没有手机通过wifi连接到PC。"));
        return false;
    }
    if (ui->cbbPhone->currentText().isEmpty()) {
        Msg::warning(QStringLiteral("请选择上传的手机。"));
        return false;
    }
    if (!r.nextTime.isValid()) {
        Msg::warning(QStringLiteral("您选择了上传到手机，请填写下次联系日期。"));
        ui->dtNextTime->setFocus();
        return false;
    }
    if (r.nextContent.isEmpty()) {
        Msg::warning(QStringLiteral("您选择了上传到手机，请填写下次联系内容。"));
        ui->cbbNextContent->setFocus();
        return false;
    }
    PhoneLink::CalendarEntry entry;
    entry.phone = ui->cbbPhone->currentText();
    entry.title = r.nextContent;
    entry.description = link->contactSummary(r, m_customId);
    entry.start = r.nextTime;
    // The entry lasts 1800 seconds, so 09:00 ends at 09:30; a time of exactly 00:00 is marked as
    // all day.
    entry.end = r.nextTime.addSecs(1800);
    entry.allDay = r.nextTime.time() == QTime(0, 0);
    const auto sameEntry = [&entry](const PhoneLink::CalendarEntry& sent) {
        return sent.phone == entry.phone && sent.title == entry.title && sent.description == entry.description
            && sent.start == entry.start && sent.end == entry.end && sent.allDay == entry.allDay;
    };
    // An entry the phone has already got in this visit is not sent again when a failed write is retried.
    if (m_uploaded && sameEntry(*m_uploaded))
        return writeRecord(true);

    // While m_uploading is set, canClose refuses to close and BB_SaveClick refuses a second save,
    // so the window stays open until the phone's answer and only one upload runs at a time.
    m_uploading = true;
    ui->BB_Save->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    link->uploadReminder(entry, this, [this, entry](bool ok, const QString& error) {
        QApplication::restoreOverrideCursor();
        m_uploading = false;
        ui->BB_Save->setEnabled(true);
        if (!ok) {
            Msg::warning(QStringLiteral("上传到手机出错：") + error);
            return;
        }
        m_uploaded = entry;
        if (entry.phone != ui->edtDefaultPhone->text()) {
            ui->edtDefaultPhone->setText(entry.phone);
            m_defaultChanged = true;
        }
        writeRecord(true);
    });
    // The result is not known yet, so the caller gets false; the write follows in the callback,
    // and a success shows in the window's mrOk.
    return false;
}

bool TFEditHis::writeRecord(bool uploaded)
{
    ContactRecords::SaveRequest request;
    request.record = recordFromFields();
    request.stampCustomer = m_appendMode;
    request.nextTimeChanged = m_nextTimeChanged;
    request.reminderDescription = ContactRecords::reminderDescription(m_customer, ui->edtCustomName->text());

    CalendarAccess calendar;
    ContactRecords::Record saved;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = ContactRecords::save(db(), calendar.store(), request, &saved, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // The record stays in the window and can be saved again.
        Msg::error(QStringLiteral("无法保存客户交流记录。\n\r\n\r保存出错。\n\r") + error);
        return false;
    }
    // m_record and the number in the window take the saved values before the window closes;
    // otherwise hasUnsavedChanges would find a difference and canClose would ask about a record
    // just saved.
    m_record = saved;
    m_nextTimeChanged = false;
    m_loading = true;
    ui->edtRecNo->setText(saved.recNo);
    m_loading = false;
    m_closeResult = mrOk;
    Msg::info(uploaded ? QStringLiteral("保存完成。\r\n上传到手机完成。") : QStringLiteral("保存完成。"));
    FollowupLinks::contactsChanged();
    setModalResult(mrOk);
    return true;
}

bool TFEditHis::canClose()
{
    ui->BB_Close->setFocus();
    if (m_uploading)
        return false;
    if (ui->BB_Save->isEnabled() && hasUnsavedChanges()
        && Msg::box(QStringLiteral("交流记录已修改，不保存退出吗？"), MsgIcon::Warning, MsgButtons::YesNo) != mrYes)
        return false;
    // Reached only when no check above has refused to close, so a refused close writes nothing;
    // name and tick are written together even if just one changed.
    if (m_defaultChanged) {
        IniFile defaults(AppInfo::appFile(kDefaultsFile));
        defaults.writeString(kMobileSection, QStringLiteral("name"), ui->edtDefaultPhone->text());
        defaults.writeBool(kMobileSection, QStringLiteral("checked"), ui->chkUpload->isChecked());
        m_defaultChanged = false;
    }
    return true;
}

void TFEditHis::editList(QComboBox* combo, const QString& file, const QString& caption)
{
    if (TFHowSendList::editComboList(this, combo, file, caption) == mrOk)
        fillList(combo, file);
}

void TFEditHis::openSettings()
{
    auto* setup = new TFSetupHis(this);
    if (setup->ShowModal() == mrOk)
        m_settings = NextContact::Settings::read(AppInfo::appFile(NextContact::kSettingsFile));
}

void TFEditHis::openCustomerCard()
{
    if (m_customId < 0)
        return;
    FollowupLinks::CardRequest card;
    card.customId = m_customId;
    card.caption = QStringLiteral("人员信息编辑");
    card.recordCommandsOff = true;
    FollowupLinks::openCustomerCard(this, card);
}

bool TFEditHis::eventFilter(QObject* watched, QEvent* event)
{
    // The event type is tested first because the cast holds only for mouse events. A handled click
    // ends here with true; other events go on to FormBase.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == ui->lblSubject)
            editList(ui->cbbSubject, kSubjectList, QStringLiteral("编辑记录摘要"));
        else if (watched == ui->lblHowDo)
            editList(ui->cbbHowDo, kHowDoList, QStringLiteral("编辑处理意见"));
        else if (watched == ui->lblNextContent)
            editList(ui->cbbNextContent, kNextList, QStringLiteral("编辑下次联系内容"));
        else if (watched == ui->lblNextTime)
            openSettings();
        else if (watched == ui->lblCustomName)
            openCustomerCard();
        else
            return FormBase::eventFilter(watched, event);
        return true;
    }
    return FormBase::eventFilter(watched, event);
}

void TFEditHis::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on to the next field, except in the memo.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !qobject_cast<QPlainTextEdit*>(focusWidget())) {
        focusNextChild();
        return;
    }
    FormBase::keyPressEvent(event);
}
