/*
 * Edits one CalendarEvent in a modal form. Execute copies the event into the widgets with load,
 * runs the dialog, and copies the widgets back with store once it was accepted. The OK button
 * first tries store on a throwaway event, so the dialog stays open with a warning while the times
 * are out of order. The caller's event is therefore not written to before the dialog has been
 * accepted.
 */
#include "followup/EventEditDlg.h"

#include "platform/logic/MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm");
} // namespace

TDlgEventEdit::TDlgEventEdit(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TDlgEventEdit"));
    setWindowTitle(QStringLiteral("事件"));

    edtDescription = new QLineEdit(this);
    edtDescription->setObjectName(QStringLiteral("edtDescription"));
    dtStart = new QDateTimeEdit(this);
    dtStart->setObjectName(QStringLiteral("dtStart"));
    dtStart->setDisplayFormat(kTimeFormat);
    dtEnd = new QDateTimeEdit(this);
    dtEnd->setObjectName(QStringLiteral("dtEnd"));
    dtEnd->setDisplayFormat(kTimeFormat);
    chkAllDay = new QCheckBox(QStringLiteral("全天事件"), this);
    chkAllDay->setObjectName(QStringLiteral("chkAllDay"));
    chkAlarmSet = new QCheckBox(QStringLiteral("提醒"), this);
    chkAlarmSet->setObjectName(QStringLiteral("chkAlarmSet"));
    spnAlarmAdv = new QSpinBox(this);
    spnAlarmAdv->setObjectName(QStringLiteral("spnAlarmAdv"));
    spnAlarmAdv->setRange(0, 9999);
    cbbAlarmAdvType = new QComboBox(this);
    cbbAlarmAdvType->setObjectName(QStringLiteral("cbbAlarmAdvType"));
    // The position in this list is the value kept in AlarmAdvType: 0 minutes, 1 hours, 2 days.
    // Reordering the items would change the meaning of events already stored.
    cbbAlarmAdvType->addItems({QStringLiteral("分钟"), QStringLiteral("小时"), QStringLiteral("天")});
    cbbCategory = new QComboBox(this);
    cbbCategory->setObjectName(QStringLiteral("cbbCategory"));
    // Category is kept as the index too, so the ten items stand for 0 to 9; the bound in load has
    // to match this count.
    for (int i = 0; i < 10; ++i)
        cbbCategory->addItem(QStringLiteral("种类 %1").arg(i));
    memNote = new QPlainTextEdit(this);
    memNote->setObjectName(QStringLiteral("memNote"));

    auto* alarm = new QHBoxLayout;
    alarm->addWidget(chkAlarmSet);
    alarm->addWidget(spnAlarmAdv);
    alarm->addWidget(cbbAlarmAdvType);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // OK is not wired straight to accept(), since that would close the dialog before the times
    // were checked.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        CalendarEvent probe;
        if (!store(probe)) {
            Msg::warning(QStringLiteral("结束时间必须晚于开始时间。"));
            return;
        }
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("主题:"), edtDescription);
    form->addRow(QStringLiteral("开始时间:"), dtStart);
    form->addRow(QStringLiteral("结束时间:"), dtEnd);
    form->addRow(QString(), chkAllDay);
    form->addRow(QStringLiteral("提前:"), alarm);
    form->addRow(QStringLiteral("类别:"), cbbCategory);
    form->addRow(QStringLiteral("备注:"), memNote);
    form->addRow(buttons);
}

TDlgEventEdit::~TDlgEventEdit() = default;

void TDlgEventEdit::load(const CalendarEvent& event)
{
    edtDescription->setText(event.Description);
    dtStart->setDateTime(event.StartTime);
    dtEnd->setDateTime(event.EndTime);
    chkAllDay->setChecked(event.AllDayEvent);
    chkAlarmSet->setChecked(event.AlarmSet);
    // The spin box limits the value to its range of 0 to 9999, so an advance of 12000 shows as
    // 9999 and is written back as 9999 on OK.
    spnAlarmAdv->setValue(event.AlarmAdv);
    // An index outside the list would leave the box with no selection and make store write -1. A
    // stored type of 7 is shown as index 2, days.
    cbbAlarmAdvType->setCurrentIndex(qBound(0, event.AlarmAdvType, 2));
    cbbCategory->setCurrentIndex(qBound(0, event.Category, 9));
    memNote->setPlainText(event.Note);
}

bool TDlgEventEdit::store(CalendarEvent& event) const
{
    // The check comes before the first assignment, so a false result leaves the event as it was.
    // Equal times fail as well: 09:00 to 09:00 is refused, also for an all-day event.
    if (dtEnd->dateTime() <= dtStart->dateTime())
        return false;
    event.Description = edtDescription->text();
    event.StartTime = dtStart->dateTime();
    event.EndTime = dtEnd->dateTime();
    event.AllDayEvent = chkAllDay->isChecked();
    event.AlarmSet = chkAlarmSet->isChecked();
    event.AlarmAdv = spnAlarmAdv->value();
    event.AlarmAdvType = cbbAlarmAdvType->currentIndex();
    event.Category = cbbCategory->currentIndex();
    event.Note = memNote->toPlainText();
    return true;
}

void TDlgEventEdit::setOnlyAlarm(bool onlyAlarm)
{
    // The three alarm widgets are left out and stay usable. Disabled widgets keep their values, so
    // store still reads and writes the whole event.
    for (QWidget* w : std::initializer_list<QWidget*> {edtDescription, dtStart, dtEnd, chkAllDay, cbbCategory, memNote})
        w->setEnabled(!onlyAlarm);
}

bool TDlgEventEdit::Execute(CalendarEvent& event)
{
    load(event);
    if (exec() != QDialog::Accepted)
        return false;
    // The OK handler ran the same check on the same widget values.
    return store(event);
}
