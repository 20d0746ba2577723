/*
 * Edits one note of the notebook: folder, date, subject and text. A new note needs setNotesType
 * and then BB_appendClick, a stored one EditState; both end in showNote, which enables the fields
 * and keeps the note in m_note. hasUnsavedChanges compares the fields with that copy, and both
 * BB_appendClick and canClose consult it before a note is left. A save makes the written note the
 * new copy and leaves the window open. The font applies to the whole text and is kept in a
 * settings file, apart from the note.
 */
#include "followup/EditNotesDes.h"

#include "core/logic/UnitDM.h"
#include "platform/DateTimeBox.h"
#include "platform/FontNames.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Clock.h"
#include "platform/logic/IniFile.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TFEditNotesDes> FEditNotesDes;

namespace {
const QString kSection = QStringLiteral("Default");
const QString kDefaultFont = QStringLiteral("宋体");
} // namespace

TFEditNotesDes::TFEditNotesDes(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditNotesDes"));
    setWindowTitle(QStringLiteral("编辑记事"));
    cbbFolder = new QComboBox(this);
    cbbFolder->setObjectName(QStringLiteral("cbbFolder"));
    for (const Notebook::Folder& f : Notebook::folders(DM_ADOConn->ADOConn()))
        cbbFolder->addItem(f.name, f.id);
    // The first item added would become current, so it is deselected: until showNote runs no
    // folder is chosen.
    cbbFolder->setCurrentIndex(-1);
    dtNotesDate = new DateTimeBox(this, DateTimeBox::Mode::Date);
    dtNotesDate->setObjectName(QStringLiteral("dtNotesDate"));
    edtSubject = new QLineEdit(this);
    edtSubject->setObjectName(QStringLiteral("edtSubject"));
    edtSubject->setMaxLength(255);
    memNotes = new QPlainTextEdit(this);
    memNotes->setObjectName(QStringLiteral("memNotes"));
    cbbFontName = new QFontComboBox(this);
    cbbFontName->setObjectName(QStringLiteral("cbbFontName"));
    cbbFontSize = new QComboBox(this);
    cbbFontSize->setObjectName(QStringLiteral("cbbFontSize"));
    cbbFontSize->addItems({"8", "10", "12", "14", "18", "24", "36"});
    BB_append = new QPushButton(QStringLiteral("新增(&A)"), this);
    BB_append->setObjectName(QStringLiteral("BB_append"));
    BB_Save = new QPushButton(QStringLiteral("保存(&S)"), this);
    BB_Save->setObjectName(QStringLiteral("BB_Save"));
    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("BB_Close"));
    // A dialog's push buttons respond to Enter by default; that is switched off so that Enter
    // reaches keyPressEvent and moves on.
    for (QPushButton* b : {BB_append, BB_Save, close})
        b->setAutoDefault(false);

    // The font of the text: "NotesLog.ini" when there is one; a font the system lacks shows as its stand-in.
    m_loading = true;
    const QString settings = AppInfo::appFile(Notebook::kSettingsFile);
    QString fontName = kDefaultFont;
    QString fontSize = QStringLiteral("12");
    if (QFileInfo::exists(settings)) {
        const IniFile ini(settings);
        fontName = ini.readString(kSection, QStringLiteral("FontName"), kDefaultFont);
        fontSize = ini.readString(kSection, QStringLiteral("FontSize"), QStringLiteral("12"));
    }
    FontNames::showFamily(cbbFontName, fontName);
    // The box is not editable, so only a listed size can be selected: "14" is found, while "11"
    // leaves the current entry as it is.
    cbbFontSize->setCurrentText(fontSize);
    m_loading = false;
    // The font signals are connected below, so the first font is applied by hand.
    applyFont();
    connect(cbbFontName, &QFontComboBox::currentFontChanged, this, [this] {
        applyFont();
        if (isVisible() && !m_loading)
            m_fontChanged = true;
    });
    connect(cbbFontSize, &QComboBox::currentTextChanged, this, [this] {
        applyFont();
        if (isVisible() && !m_loading)
            m_fontChanged = true;
    });
    connect(BB_append, &QPushButton::clicked, this, &TFEditNotesDes::BB_appendClick);
    connect(BB_Save, &QPushButton::clicked, this, &TFEditNotesDes::BB_SaveClick);
    connect(close, &QPushButton::clicked, this, [this] { setModalResult(m_closeResult); });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("所属文件夹"), cbbFolder);
    form->addRow(QStringLiteral("记事日期"), dtNotesDate);
    form->addRow(QStringLiteral("摘要描述"), edtSubject);
    form->addRow(QStringLiteral("记事内容"), memNotes);
    auto* font = new QHBoxLayout;
    font->addWidget(cbbFontName, 1);
    font->addWidget(cbbFontSize);
    form->addRow(QStringLiteral("字体"), font);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_append);
    buttons->addWidget(BB_Save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);
    resize(560, 460);
    for (QWidget* w : {static_cast<QWidget*>(cbbFolder), static_cast<QWidget*>(dtNotesDate),
             static_cast<QWidget*>(edtSubject), static_cast<QWidget*>(memNotes)})
        w->setEnabled(false);
}

TFEditNotesDes::~TFEditNotesDes() = default;

void TFEditNotesDes::applyFont()
{
    QFont font = cbbFontName->currentFont();
    bool isNumber = false;
    const int size = cbbFontSize->currentText().toInt(&isNumber);
    // Text that is no number above 0 leaves the font's own size, since QFont takes only positive
    // point sizes.
    if (isNumber && size > 0)
        font.setPointSize(size);
    memNotes->setFont(font);
}

// The id is only remembered; it reaches the folder box when BB_appendClick starts the next note.
void TFEditNotesDes::setNotesType(int iTypeId)
{
    m_folderId = iTypeId;
}

void TFEditNotesDes::showNote(const Notebook::Note& note)
{
    m_note = note;
    m_open = true;
    // findData gives -1 for a folder that is not in the box, and no folder is then selected.
    cbbFolder->setCurrentIndex(cbbFolder->findData(note.folderId));
    dtNotesDate->setDateTime(note.date);
    edtSubject->setText(note.subject);
    memNotes->setPlainText(note.text);
    for (QWidget* w : {static_cast<QWidget*>(cbbFolder), static_cast<QWidget*>(dtNotesDate),
             static_cast<QWidget*>(edtSubject), static_cast<QWidget*>(memNotes)})
        w->setEnabled(true);
}

bool TFEditNotesDes::EditState(const QString& userTableId)
{
    bool isNumber = false;
    const int id = userTableId.toInt(&isNumber);
    Notebook::Note note;
    QString error;
    // An id such as "12" is looked up, while "12a" fails as no number; a failure of either kind
    // returns false without a message.
    if (!isNumber || !Notebook::loadNote(DM_ADOConn->ADOConn(), id, &note, &error))
        return false;
    m_folderId = note.folderId;
    showNote(note);
    BB_append->hide();
    return true;
}

void TFEditNotesDes::BB_appendClick()
{
    if (hasUnsavedChanges()) {
        Msg::warning(QStringLiteral("记事已修改，请保存！"));
        return;
    }
    Notebook::Note note;
    note.folderId = m_folderId;
    note.date = QDateTime(Clock::today(), QTime(0, 0));
    showNote(note);
    edtSubject->setFocus();
}

Notebook::Note TFEditNotesDes::noteFromFields() const
{
    Notebook::Note n = m_note;
    // The folder id comes from the item's data; with no folder selected it is -1.
    n.folderId = cbbFolder->currentIndex() >= 0 ? cbbFolder->currentData().toInt() : -1;
    // A stored time of day stays while the day is not changed.
    const QDateTime day = dtNotesDate->dateTime();
    // With 09:15 stored and the same day in the date-only box, 09:15 is kept, so an untouched date
    // does not look changed; another day takes the box's value.
    n.date = day.isValid() && m_note.date.isValid() && day.date() == m_note.date.date() ? m_note.date : day;
    n.subject = edtSubject->text();
    n.text = memNotes->toPlainText();
    return n;
}

bool TFEditNotesDes::hasUnsavedChanges() const
{
    return m_open && noteFromFields() != m_note;
}

bool TFEditNotesDes::BB_SaveClick()
{
    // Before showNote has run there is no note to write.
    if (!m_open)
        return false;
    Notebook::Note note = noteFromFields();
    QString error;
    if (!Notebook::saveNote(DM_ADOConn->ADOConn(), &note, &error)) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r保存出错。\n\r") + error);
        return false;
    }
    // saveNote works on the note through a pointer, so the copy in m_note includes whatever it
    // filled in, and the next save starts from there. The window stays open, and m_closeResult
    // makes a later click on the close button count as OK.
    m_note = note;
    m_closeResult = mrOk;
    Msg::info(QStringLiteral("保存完成！"));
    return true;
}

void TFEditNotesDes::showEvent(QShowEvent* event)
{
    m_fontChanged = false;
    FormBase::showEvent(event);
}

bool TFEditNotesDes::canClose()
{
    // A note typed and not saved is not dropped unasked.
    if (hasUnsavedChanges()
        && Msg::box(QStringLiteral("记事已修改，不保存退出吗？"), MsgIcon::Warning, MsgButtons::YesNo) != mrYes)
        return false;
    if (m_fontChanged) {
        IniFile ini(AppInfo::appFile(Notebook::kSettingsFile));
        ini.writeString(kSection, QStringLiteral("FontName"), cbbFontName->currentFont().family());
        ini.writeString(kSection, QStringLiteral("FontSize"), cbbFontSize->currentText());
        m_fontChanged = false;
    }
    return true;
}

void TFEditNotesDes::keyPressEvent(QKeyEvent* event)
{
    // Enter moves on to the next field, except in the note text.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !qobject_cast<QPlainTextEdit*>(focusWidget())) {
        // The key is used up here and does not go on to FormBase.
        focusNextChild();
        return;
    }
    FormBase::keyPressEvent(event);
}
