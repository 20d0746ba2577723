/*
 * Edits one special reminder of a customer, with its date shown both in the solar box and in the
 * lunar lists. A record comes in through EditState, or through setCustomId followed by
 * BB_appendClick, and showRecord fills the fields from it. m_record keeps the record as loaded,
 * begun or last saved; recordFromFields lays the fields over a copy of it, and the difference
 * between the two is what counts as unsaved. Saving checks the date, the type and the schedule
 * before the database and the calendar store are handed to saveNotice. Only a successful save
 * replaces m_record and makes the window close with mrOk.
 */
#include "followup/EditSNotice.h"

#include "core/logic/UnitDM.h"
#include "followup/CnCal.h"
#include "followup/LunarLists.h"
#include "followup/MySch.h"
#include "followup/logic/ContactRecords.h"
#include "platform/DateTimeBox.h"
#include "platform/logic/Clock.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

QPointer<TFEditSNotice> FEditSNotice;

namespace {
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}
} // namespace

TFEditSNotice::TFEditSNotice(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditSNotice"));
    setWindowTitle(QStringLiteral("特别提醒"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(487, 309);

    DBCB_customId = new QLineEdit(this);
    DBCB_customId->setObjectName(QStringLiteral("DBCB_customId"));
    DBCB_customId->setReadOnly(true);
    cbbBirhAlarm = new QComboBox(this);
    cbbBirhAlarm->setObjectName(QStringLiteral("cbbBirhAlarm"));
    cbbBirhAlarm->addItems(SpecialReminders::kTypes);
    cbbBirhAlarm->setCurrentIndex(-1);
    cxDBDE_birth = new DateTimeBox(this, DateTimeBox::Mode::Date);
    cxDBDE_birth->setObjectName(QStringLiteral("cxDBDE_birth"));
    // The same limits as the perpetual calendar, so a date picked there also fits this box;
    // dateEdited checks typed dates against them.
    cxDBDE_birth->setDateRange(TFCnCal::firstDay(), TFCnCal::lastDay());
    cbbHzYear = new DropDownList(this);
    cbbHzYear->setObjectName(QStringLiteral("cbbHzYear"));
    cbbHzMonth = new DropDownList(this);
    cbbHzMonth->setObjectName(QStringLiteral("cbbHzMonth"));
    cbbHZDay = new DropDownList(this);
    cbbHZDay->setObjectName(QStringLiteral("cbbHZDay"));
    m_lunarLists = new LunarLists(this, cbbHzYear, cbbHzMonth, cbbHZDay);
    cxDBSE_preDay = new QSpinBox(this);
    cxDBSE_preDay->setObjectName(QStringLiteral("cxDBSE_preDay"));
    cxDBSE_preDay->setRange(0, SpecialReminders::kMostNoticeDays);
    // Changed by its buttons and arrow keys only.
    if (auto* text = cxDBSE_preDay->findChild<QLineEdit*>())
        text->setReadOnly(true);
    btnCnCal = new QPushButton(QStringLiteral("万年历"), this);
    btnCnCal->setObjectName(QStringLiteral("btnCnCal"));
    btnCnCal->setFlat(true);
    btnCnCal->setStyleSheet(QStringLiteral("color: blue;"));
    btnCnCal->setCursor(Qt::PointingHandCursor);
    DBE_subject = new QLineEdit(this);
    DBE_subject->setObjectName(QStringLiteral("DBE_subject"));
    DBE_subject->setMaxLength(255);
    DBMemo1 = new QPlainTextEdit(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    BB_append = new QPushButton(QStringLiteral("新增(&A)"), this);
    BB_append->setObjectName(QStringLiteral("BB_append"));
    BB_save = new QPushButton(QStringLiteral("保存(&S)"), this);
    BB_save->setObjectName(QStringLiteral("BB_save"));
    bb_exit = new QPushButton(QStringLiteral("关闭(&X)"), this);
    bb_exit->setObjectName(QStringLiteral("bb_exit"));

    auto* lunarRow = new QHBoxLayout;
    lunarRow->addWidget(cbbHzYear);
    lunarRow->addWidget(new QLabel(QStringLiteral("年"), this));
    lunarRow->addWidget(cbbHzMonth);
    lunarRow->addWidget(new QLabel(QStringLiteral("月"), this));
    lunarRow->addWidget(cbbHZDay);
    lunarRow->addWidget(new QLabel(QStringLiteral("日"), this));
    lunarRow->addStretch();
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(cxDBDE_birth, 1);
    dateRow->addWidget(btnCnCal);
    auto* leadRow = new QHBoxLayout;
    leadRow->addWidget(cxDBSE_preDay);
    leadRow->addWidget(new QLabel(QStringLiteral("天提醒"), this));
    leadRow->addStretch();
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("客户姓名"), DBCB_customId);
    form->addRow(QStringLiteral("提醒类型"), cbbBirhAlarm);
    form->addRow(QStringLiteral("公历日期"), dateRow);
    form->addRow(QStringLiteral("农历日期"), lunarRow);
    form->addRow(QStringLiteral("提前"), leadRow);
    form->addRow(QStringLiteral("提醒摘要"), DBE_subject);
    form->addRow(QStringLiteral("提醒内容"), DBMemo1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_append);
    buttons->addWidget(BB_save);
    buttons->addWidget(bb_exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The solar box and the lunar lists are two views of one date: an edit in either is converted
    // and shown in the other.
    connect(cxDBDE_birth, &DateTimeBox::edited, this, &TFEditSNotice::dateEdited);
    connect(m_lunarLists, &LunarLists::chosen, this, &TFEditSNotice::lunarChosen);
    connect(m_lunarLists, &LunarLists::invalid, this, [](const THzDate& d) {
        Msg::warning(QStringLiteral("该日期不是个合法的农历日期：")
            + QStringLiteral("%1-%2-%3").arg(d.Year).arg(d.Month).arg(d.Day));
    });
    connect(btnCnCal, &QPushButton::clicked, this, &TFEditSNotice::btnCnCalClick);
    connect(BB_append, &QPushButton::clicked, this, &TFEditSNotice::BB_appendClick);
    connect(BB_save, &QPushButton::clicked, this, &TFEditSNotice::BB_saveClick);
    // The result is read at the time of the click, so closing after an earlier save still reports
    // mrOk, even if later changes are dropped.
    connect(bb_exit, &QPushButton::clicked, this, [this] { setModalResult(m_closeResult); });
    // Nothing can be saved until showRecord has put a record into the fields.
    BB_save->setEnabled(false);
    // Enter ends the typing in a box; it presses no button.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
}

TFEditSNotice::~TFEditSNotice() = default;

void TFEditSNotice::showEvent(QShowEvent* event)
{
    // The lists start each showing without a pending change, so that filling them beforehand does
    // not count as a choice by the user.
    m_lunarLists->clearChanged();
    FormBase::showEvent(event);
}

void TFEditSNotice::setCustomId(int aCustomId)
{
    ContactRecords::Customer customer;
    QString error;
    // An empty error text means that the load failed without a message to show. In both cases
    // m_customId becomes -1, which BB_appendClick refuses.
    if (!ContactRecords::loadCustomer(db(), aCustomId, &customer, &error)) {
        if (!error.isEmpty())
            Msg::error(error);
        m_customId = -1;
        return;
    }
    m_customId = customer.customId;
    m_customName = customer.name;
    DBCB_customId->setText(customer.name);
}

void TFEditSNotice::setCaptions(const QString& forNew, const QString& forStored)
{
    m_captions = {forNew, forStored};
    // With a record already open the new captions show at once; otherwise showRecord applies them
    // later.
    if (m_recordOpen)
        m_captions.apply(this, m_record.id > 0);
}

bool TFEditSNotice::EditState(int aCHistoryID)
{
    SpecialReminders::Record record;
    QString error;
    // The record is loaded into a local first, so a failed load leaves the reminder in the window
    // as it was.
    if (!SpecialReminders::load(db(), aCHistoryID, &record, &error)) {
        if (!error.isEmpty())
            Msg::error(error);
        return false;
    }
    setCustomId(record.customId);
    // setCustomId leaves -1 when the customer cannot be loaded. The record's own key is put back,
    // because recordFromFields copies m_customId and the reminder would otherwise look changed and
    // be saved under customer -1.
    m_customId = record.customId;
    m_record = record;
    m_recordOpen = true;
    showRecord(record);
    return true;
}

void TFEditSNotice::BB_appendClick()
{
    // Starting a new record replaces m_record and the fields, so pending changes have to be saved
    // first.
    if (hasUnsavedChanges()) {
        Msg::warning(QStringLiteral("特别提醒已修改，请保存！"));
        return;
    }
    if (m_customId < 0) {
        Msg::warning(QStringLiteral("请重新选择客户，请检查！"));
        return;
    }
    m_record = SpecialReminders::newRecord(m_customId, ContactRecords::kNotice);
    m_recordOpen = true;
    showRecord(m_record);
}

void TFEditSNotice::showRecord(const SpecialReminders::Record& record)
{
    // An id above 0 marks a stored record and chooses between the two captions.
    m_captions.apply(this, record.id > 0);
    m_loading = true;
    // A type that is not in kTypes gives index -1 and shows as no selection; recordFromFields then
    // keeps the stored text.
    cbbBirhAlarm->setCurrentIndex(SpecialReminders::kTypes.indexOf(record.whoDo));
    cxDBSE_preDay->setValue(SpecialReminders::noticeDays(record.howDo));
    DBE_subject->setText(record.recSubject);
    DBMemo1->setPlainText(record.recContent);
    m_loading = false;
    setDate(record.nextTime.date());
    BB_save->setEnabled(true);
}

void TFEditSNotice::setDate(const QDate& date)
{
    // The box takes a date with midnight as its time; an invalid date empties it. Both views are
    // set here together so that they cannot drift apart.
    cxDBDE_birth->setDateTime(date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime());
    m_lunarLists->show(LunarCalendar::ToLunar(date));
}

void TFEditSNotice::dateEdited()
{
    const QDate date = cxDBDE_birth->dateTime().date();
    // An empty box is let through here and refused only on saving. A date out of range is replaced
    // by the one in m_record, not by the last one typed, so an unsaved earlier edit of the date is
    // lost too.
    if (date.isValid() && !cxDBDE_birth->isInRange(date)) {
        Msg::warning(QStringLiteral("日期超出范围：只能填写1900年至2100年的日期。"));
        setDate(m_record.nextTime.date());
        return;
    }
    m_lunarLists->show(LunarCalendar::ToLunar(date));
}

void TFEditSNotice::lunarChosen(const THzDate& date)
{
    const QDate solar = LunarCalendar::ToGreg(date);
    // The solar box is written only when the lunar choice really leads to another day, which
    // avoids showing the same date again.
    if (solar != cxDBDE_birth->dateTime().date())
        setDate(solar);
}

void TFEditSNotice::setBirthDate(const QDate& birthDate)
{
    // An invalid date leaves the present one in place instead of emptying it.
    if (birthDate.isValid())
        setDate(birthDate);
}

void TFEditSNotice::btnCnCalClick()
{
    auto* calendar = new TFCnCal(this);
    // The calendar must survive its own closing, because it is deleted explicitly after ShowModal
    // returns; freeing itself as well would delete it twice.
    calendar->setFreeOnClose(false);
    // Today is the starting point when the date box is empty; a valid date in the box overrides it
    // just below.
    calendar->setNowDate(Clock::today());
    const QDate shown = cxDBDE_birth->dateTime().date();
    if (shown.isValid())
        calendar->setNowDate(shown);
    // The date comes back to this editor, whichever editor or card opened a calendar last.
    QPointer<TFEditSNotice> self(this);
    // The callback holds a guarded pointer, so it does nothing if the editor has been destroyed by
    // the time a date arrives.
    calendar->setReturnTo([self](const QDate& date) {
        if (self)
            self->setBirthDate(date);
    });
    calendar->ShowModal();
    delete calendar;
}

SpecialReminders::Record TFEditSNotice::recordFromFields() const
{
    // Starting from m_record carries over the id and whatever else has no field here, so these
    // never show up as changes.
    SpecialReminders::Record r = m_record;
    r.customId = m_customId;
    // With nothing selected the type in m_record stays, whether it is empty or a text the list
    // does not know.
    if (cbbBirhAlarm->currentIndex() >= 0)
        r.whoDo = cbbBirhAlarm->currentText();
    // The stored text stays while it reads as the days shown.
    if (SpecialReminders::noticeDays(r.howDo) != cxDBSE_preDay->value())
        r.howDo = QString::number(cxDBSE_preDay->value());
    // For a stored 2024-05-10 09:30, the box still showing May 10 keeps 09:30, while May 11 gives
    // 2024-05-11 00:00 and an empty box gives an invalid time. Without this rule, merely opening
    // such a record would count as a change.
    const QDate date = cxDBDE_birth->dateTime().date();
    // A stored date keeps its time while its day is not changed.
    if (!(date.isValid() && m_record.nextTime.isValid() && date == m_record.nextTime.date()))
        r.nextTime = date.isValid() ? QDateTime(date, QTime(0, 0)) : QDateTime();
    r.recSubject = DBE_subject->text();
    r.recContent = DBMemo1->toPlainText();
    return r;
}

bool TFEditSNotice::hasUnsavedChanges() const
{
    // Without an open record the fields mean nothing, so they are not compared.
    return m_recordOpen && recordFromFields() != m_record;
}

bool TFEditSNotice::BB_saveClick()
{
    if (!m_recordOpen)
        return false;
    // A lunar date still being chosen (Alt+S in a list) is the date saved.
    if (!m_lunarLists->applyChange())
        return false;
    // The fields are read only after applyChange, since a lunar choice applied there can still
    // move the solar date.
    const SpecialReminders::Record r = recordFromFields();
    if (!r.nextTime.isValid()) {
        Msg::warning(QStringLiteral("请填写提醒日期。"));
        cxDBDE_birth->setFocus();
        return false;
    }
    // This also stops a stored reminder whose type is not in the list: recordFromFields kept its
    // text, and the user has to choose a known type before it can be saved.
    if (!SpecialReminders::kTypes.contains(r.whoDo)) {
        Msg::warning(QStringLiteral("请选择提醒类型。"));
        cbbBirhAlarm->setFocus();
        return false;
    }
    // A reminder that can have no event is not written.
    SpecialReminders::Schedule plan;
    QString error;
    // Run only as a test: the plan is not used afterwards, and a refusal shows its reason and
    // writes nothing.
    if (!SpecialReminders::schedule(r, Clock::today(), &plan, &error)) {
        Msg::warning(error);
        cxDBDE_birth->setFocus();
        return false;
    }
    CalendarAccess calendar;
    SpecialReminders::Record saved;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok
        = SpecialReminders::saveNotice(db(), calendar.store(), r, m_customName, Clock::today(), &saved, &error);
    // The wait cursor is taken off before any message appears, on success and on failure alike;
    // each override needs exactly one restore.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // The reminder stays in the window and can be saved again.
        Msg::error(QStringLiteral("无法保存特别提醒。\n\r\n\r保存出错。\n\r") + error);
        return false;
    }
    // The record as written becomes the new base of comparison, so a second save continues from it
    // and hasUnsavedChanges measures from here.
    m_record = saved;
    m_closeResult = mrOk;
    m_captions.apply(this, true);
    Msg::info(QStringLiteral("保存完成！"));
    return true;
}

bool TFEditSNotice::canClose()
{
    // Any answer other than Yes keeps the window open with the fields as they are.
    if (hasUnsavedChanges()
        && Msg::box(QStringLiteral("特别提醒已修改，不保存退出吗？"), MsgIcon::Warning, MsgButtons::YesNo) != mrYes)
        return false;
    return true;
}
