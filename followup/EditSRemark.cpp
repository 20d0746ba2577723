/*
 * Edits one dated remark of a customer, with an optional path to an attached file. EditState loads
 * a stored remark; for a new one setCustomId has to come before BB_appendClick, which refuses to
 * start without a customer. showRecord fills the fields from m_record, and recordFromFields builds
 * the record to save from a copy of m_record plus the fields. Comparing the two decides whether
 * BB_appendClick and canClose object to losing changes. Only the path of the attachment is handled
 * here, and its length is checked both when a file is chosen and when the remark is saved.
 */
#include "followup/EditSRemark.h"

#include "core/logic/UnitDM.h"
#include "followup/logic/ContactRecords.h"
#include "platform/DateTimeBox.h"
#include "platform/FileDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFEditSRemark> FEditSRemark;

namespace {
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

// The record keeps this many characters of the attached file's path.
constexpr int kMostPathChars = 255;

// A longer path would be cut without a word and lead nowhere: refused aloud, whether chosen, typed or pasted.
bool pathFits(const QString& path)
{
    // A path of exactly 255 characters passes; one of 256 is refused with a message that shows it.
    // An empty path passes, as a remark needs no file.
    if (path.size() <= kMostPathChars)
        return true;
    Msg::warning(
        QStringLiteral("文件路径超过%1个字符，无法保存，请把文件放到路径较短的文件夹中再选择：\r\n").arg(kMostPathChars)
        + path);
    return false;
}
} // namespace

TFEditSRemark::TFEditSRemark(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditSRemark"));
    setWindowTitle(QStringLiteral("备忘记事"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(467, 284);

    DBCB_customId = new QLineEdit(this);
    DBCB_customId->setObjectName(QStringLiteral("DBCB_customId"));
    DBCB_customId->setReadOnly(true);
    DBE_recTime = new DateTimeBox(this, DateTimeBox::Mode::Date);
    DBE_recTime->setObjectName(QStringLiteral("DBE_recTime"));
    DBE_subject = new QLineEdit(this);
    DBE_subject->setObjectName(QStringLiteral("DBE_subject"));
    DBE_subject->setMaxLength(255);
    DBMemo1 = new QPlainTextEdit(this);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    btnFile = new QPushButton(QStringLiteral("文件"), this);
    btnFile->setObjectName(QStringLiteral("btnFile"));
    btnFile->setFlat(true);
    btnFile->setStyleSheet(QStringLiteral("color: blue;"));
    btnFile->setCursor(Qt::PointingHandCursor);
    DBE_nextContent = new QLineEdit(this);
    DBE_nextContent->setObjectName(QStringLiteral("DBE_nextContent"));
    btnBrowse = new QPushButton(QStringLiteral("浏览..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    BB_append = new QPushButton(QStringLiteral("新增(&A)"), this);
    BB_append->setObjectName(QStringLiteral("BB_append"));
    BB_save = new QPushButton(QStringLiteral("保存(&S)"), this);
    BB_save->setObjectName(QStringLiteral("BB_save"));
    bb_exit = new QPushButton(QStringLiteral("关闭(&X)"), this);
    bb_exit->setObjectName(QStringLiteral("bb_exit"));

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(DBE_nextContent, 1);
    fileRow->addWidget(btnBrowse);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("客户姓名"), DBCB_customId);
    form->addRow(QStringLiteral("日期"), DBE_recTime);
    form->addRow(QStringLiteral("摘要"), DBE_subject);
    form->addRow(QStringLiteral("备注"), DBMemo1);
    // The button takes the place of the row's label: it opens the file named in the field, while
    // the browse button beside the field chooses one.
    form->addRow(btnFile, fileRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_append);
    buttons->addWidget(BB_save);
    buttons->addWidget(bb_exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(btnFile, &QPushButton::clicked, this, &TFEditSRemark::btnFileClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TFEditSRemark::btnBrowseClick);
    connect(BB_append, &QPushButton::clicked, this, &TFEditSRemark::BB_appendClick);
    connect(BB_save, &QPushButton::clicked, this, &TFEditSRemark::BB_saveClick);
    connect(bb_exit, &QPushButton::clicked, this, [this] { setModalResult(m_closeResult); });
    // Saving becomes possible once showRecord has filled the fields.
    BB_save->setEnabled(false);
    // Enter ends the typing in a box; it presses no button.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
}

TFEditSRemark::~TFEditSRemark() = default;

void TFEditSRemark::setCustomId(int aCustomId)
{
    ContactRecords::Customer customer;
    QString error;
    if (!ContactRecords::loadCustomer(db(), aCustomId, &customer, &error)) {
        if (!error.isEmpty())
            Msg::error(error);
        // Without a valid customer BB_appendClick will not begin a remark. The message appears
        // only when the load gave an error text.
        m_customId = -1;
        return;
    }
    m_customId = customer.customId;
    DBCB_customId->setText(customer.name);
}

void TFEditSRemark::setCaptions(const QString& forNew, const QString& forStored)
{
    m_captions = {forNew, forStored};
    if (m_recordOpen)
        m_captions.apply(this, m_record.id > 0);
}

bool TFEditSRemark::EditState(int aCHistoryID)
{
    SpecialReminders::Record record;
    QString error;
    // Only a successful load touches the members, so after a failure the window still holds what
    // it held before.
    if (!SpecialReminders::load(db(), aCHistoryID, &record, &error)) {
        if (!error.isEmpty())
            Msg::error(error);
        return false;
    }
    setCustomId(record.customId);
    // Repeats the customer's key from the record because setCustomId resets it to -1 when the
    // customer cannot be loaded; recordFromFields would then report a change nobody made.
    m_customId = record.customId;
    m_record = record;
    m_recordOpen = true;
    showRecord(record);
    return true;
}

void TFEditSRemark::BB_appendClick()
{
    // The fields are about to be overwritten, so a changed remark must be saved before another is
    // begun.
    if (hasUnsavedChanges()) {
        Msg::warning(QStringLiteral("备忘记事已修改，请保存！"));
        return;
    }
    if (m_customId < 0) {
        Msg::warning(QStringLiteral("请重新选择客户，请检查！"));
        return;
    }
    m_record = SpecialReminders::newRecord(m_customId, ContactRecords::kRemark);
    m_recordOpen = true;
    showRecord(m_record);
}

void TFEditSRemark::showRecord(const SpecialReminders::Record& record)
{
    // Stored records are known by an id above 0; a new one gets the other caption until its first
    // save.
    m_captions.apply(this, record.id > 0);
    DBE_recTime->setDateTime(record.recTime);
    DBE_subject->setText(record.recSubject);
    DBMemo1->setPlainText(record.recContent);
    DBE_nextContent->setText(record.nextContent);
    BB_save->setEnabled(true);
}

SpecialReminders::Record TFEditSRemark::recordFromFields() const
{
    // The copy keeps the id and the other values that have no field in this window.
    SpecialReminders::Record r = m_record;
    r.customId = m_customId;
    const QDateTime day = DBE_recTime->dateTime();
    // The box edits only the day. If the remark was stored at 14:20 and the day is the same, 14:20
    // stays; on another day, or when either side is invalid, the value of the box is taken as it
    // is.
    if (!(day.isValid() && m_record.recTime.isValid() && day.date() == m_record.recTime.date()))
        r.recTime = day;
    r.recSubject = DBE_subject->text();
    r.recContent = DBMemo1->toPlainText();
    r.nextContent = DBE_nextContent->text();
    return r;
}

bool TFEditSRemark::hasUnsavedChanges() const
{
    return m_recordOpen && recordFromFields() != m_record;
}

void TFEditSRemark::btnBrowseClick()
{
    const QString chosen = FileDialogs::instance()->getOpenFileName(this, QStringLiteral("请选择文件"), QString(),
        FileDialogs::qtFilter(QStringLiteral("所有文件 (*.*)|*.*")), nullptr);
    // An empty result means that the dialog was cancelled, and the path already in the field
    // stays.
    if (chosen.isEmpty())
        return;
    const QString path = QDir::toNativeSeparators(QFileInfo(chosen).absoluteFilePath());
    // A path that is too long is reported by pathFits and leaves the field unchanged.
    if (pathFits(path))
        DBE_nextContent->setText(path);
}

void TFEditSRemark::btnFileClick()
{
    // Blanks around the path are ignored for opening only; the field and the saved record keep the
    // text as typed.
    const QString path = DBE_nextContent->text().trimmed();
    if (path.isEmpty())
        return;
    // The path goes to the desktop as a file, never into a command line.
    if (!QFileInfo(path).isFile()) {
        // A folder ends up here too, since isFile accepts nothing but an existing file or a link
        // to one.
        Msg::warning(QStringLiteral("文件不存在：") + path);
        return;
    }
    FileDialogs::instance()->openDocument(path);
}

bool TFEditSRemark::BB_saveClick()
{
    // A typed or pasted path has not passed through btnBrowseClick, so the length is checked here
    // again. The order of the two tests matters: with no record open the save ends silently,
    // without a message about the path.
    if (!m_recordOpen || !pathFits(DBE_nextContent->text()))
        return false;
    SpecialReminders::Record saved;
    QString error;
    if (!SpecialReminders::saveRemark(db(), recordFromFields(), &saved, &error)) {
        // After a failure m_record and the fields are unchanged, so the remark still counts as
        // unsaved and can be tried again.
        Msg::error(QStringLiteral("无法保存备忘记事。\n\r\n\r保存出错。\n\r") + error);
        return false;
    }
    // Later comparisons start from the record as saved, including its id, so the next save works
    // on that same record.
    m_record = saved;
    m_closeResult = mrOk;
    m_captions.apply(this, true);
    Msg::info(QStringLiteral("保存完成！"));
    return true;
}

bool TFEditSRemark::canClose()
{
    // The question comes only when something differs from m_record; anything but Yes keeps the
    // window open.
    if (hasUnsavedChanges()
        && Msg::box(QStringLiteral("备忘记事已修改，不保存退出吗？"), MsgIcon::Warning, MsgButtons::YesNo) != mrYes)
        return false;
    return true;
}
