/*
 * Lets the user gather a list of numbers and one text, and puts them in the sending queue
 * together. The numbers live in a NumberList, which serves as the model of the list box: typing,
 * pasting and file import all change that list, and its change signal updates the count shown.
 * Saving walks the list, asks about doubtful numbers, checks the text and only then queues. While
 * a file is being read the window refuses to close.
 */
#include "messaging/TxtSms.h"

#include "core/logic/UnitDM.h"
#include "messaging/ComposeText.h"
#include "messaging/ManSmsLib.h"
#include "messaging/OutboxLink.h"
#include "messaging/logic/NumberList.h"
#include "messaging/logic/SmsCompose.h"
#include "messaging/logic/SmsQueue.h"
#include "platform/FileDialogs.h"
#include "platform/ShowProgress.h"
#include "platform/logic/FileErrors.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

/**
 * The list box of the numbers: a line is edited where it stands (typing over it, F2 or a double click), Enter goes on
 * to the next line, the empty row after the lines takes a new one; Delete removes the chosen lines, Ctrl+C copies and
 * Ctrl+V pastes lines.
 */
class NumberBox : public QListView
{
public:
    NumberBox(NumberList* list, QWidget* parent)
        : QListView(parent)
        , m_list(list)
    {
        setModel(list);
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
            | QAbstractItemView::AnyKeyPressed);
    }

protected:
    // Delete, paste and copy act on whole lines only while no line is being edited; during an edit
    // they are left to the normal handling. Delete with a modifier also goes to the base class.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (state() != QAbstractItemView::EditingState) {
            if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
                removeChosen();
                return;
            }
            if (event->matches(QKeySequence::Paste)) {
                paste();
                return;
            }
            if (event->matches(QKeySequence::Copy)) {
                copy();
                return;
            }
        }
        QListView::keyPressEvent(event);
    }

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override
    {
        // Read before the base class closes the editor, since closing may change the current row.
        const int row = currentIndex().row();
        QListView::closeEditor(editor, hint);
        // Enter goes on to the next line, as in a text box.
        if (hint == QAbstractItemDelegate::SubmitModelCache && row >= 0) {
            // The row after the last line is a valid target. With 5 lines (rows 0 to 4), Enter on
            // row 3 goes to row 4 and on row 4 to the empty row 5; the minimum keeps the step from
            // going further.
            const QModelIndex next = m_list->index(std::min(row + 1, m_list->lineCount()));
            setCurrentIndex(next);
            edit(next);
        }
    }

private:
    // Leaves out the empty row after the lines, which can be selected but holds no number. Qt
    // gives the selection in no fixed order, so it is sorted; removeChosen and copy rely on
    // ascending rows.
    QList<int> chosenLines() const
    {
        QList<int> rows;
        for (const QModelIndex& i : selectionModel()->selectedIndexes()) {
            if (i.row() < m_list->lineCount())
                rows << i.row();
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Works on runs of adjacent rows. With rows 1, 2, 3 and 7 chosen, it first removes one line at
    // 7, then three lines at 1, and ends as i becomes -1.
    void removeChosen()
    {
        const QList<int> rows = chosenLines();
        // From the last, so that the rows before keep their places; neighbours go together.
        for (qsizetype i = rows.size() - 1; i >= 0;) {
            qsizetype first = i;
            while (first > 0 && rows[first - 1] == rows[first] - 1)
                --first;
            m_list->removeLines(rows[first], int(i - first + 1));
            i = first - 1;
        }
    }

    void copy() const
    {
        QStringList texts;
        for (const int row : chosenLines())
            texts << m_list->line(row);
        // With no line chosen the clipboard keeps what it had.
        if (!texts.isEmpty())
            QGuiApplication::clipboard()->setText(texts.join(QLatin1Char('\n')));
    }

    // The clipboard text is split by a temporary NumberList. The lines go in before the current
    // row: at the end when that is the empty row, and at the top when there is no current row, as
    // -1 is raised to 0.
    void paste()
    {
        NumberList pasted;
        pasted.setText(QGuiApplication::clipboard()->text());
        const int at = std::max(0, currentIndex().row());
        m_list->insertLines(at, pasted.lines());
    }

    NumberList* m_list;
};

} // namespace

TFTxtSms::TFTxtSms(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFTxtSms"));
    setWindowTitle(QStringLiteral("导入号码群发短信"));
    resize(640, 440);
    m_numbers = new NumberList(this);
    M_mobile = new NumberBox(m_numbers, this);
    M_mobile->setObjectName(QStringLiteral("M_mobile"));
    lblcount = new QLabel(this);
    lblcount->setObjectName(QStringLiteral("lblcount"));
    connect(m_numbers, &NumberList::linesChanged, this, &TFTxtSms::updateCount);
    M_sms = new QPlainTextEdit(this);
    M_sms->setObjectName(QStringLiteral("M_sms"));
    ST_showNum = new QLabel(this);
    ST_showNum->setObjectName(QStringLiteral("ST_showNum"));
    connect(M_sms, &QPlainTextEdit::textChanged, this,
        [this] { ST_showNum->setText(SmsCompose::counterText(M_sms->toPlainText())); });
    auto* hint
        = new QLabel(QStringLiteral("重要提示：1、手机号码一行只能写一个号码，可以写任意行，手机号码只能是纯数字的，"
                                    "后面不能加任何符号。\r\n\r\n2、导入的手机号码只能是txt文件，每行一个手机号码，"
                                    "不包含任何非手机号码的符号。"),
            this);
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);

    const auto button = [this](const char* name, const QString& text, std::function<void()> run) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // An auto-default button in a dialog is pressed by Enter, which the number box needs for
        // going to the next line.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, std::move(run));
        return b;
    };
    auto* import = button("BB_Import", QStringLiteral("导入"), [this] { importClick(); });
    auto* library = button("BB_SmsLib", QStringLiteral("短信库"), [this] { smsLibraryClick(); });
    auto* save = button("BB_Save", QStringLiteral("确定(&S)"), [this] { saveClick(); });

    auto* left = new QVBoxLayout;
    left->addWidget(M_mobile);
    auto* below = new QHBoxLayout;
    below->addWidget(lblcount);
    below->addStretch();
    below->addWidget(import);
    left->addLayout(below);
    auto* right = new QVBoxLayout;
    right->addWidget(M_sms);
    auto* commands = new QHBoxLayout;
    commands->addWidget(ST_showNum);
    commands->addStretch();
    commands->addWidget(library);
    commands->addWidget(save);
    right->addLayout(commands);
    right->addWidget(hint);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right, 2);
    // No change signal has come yet, so the count and the text counter are set once by hand.
    updateCount();
    ST_showNum->setText(SmsCompose::counterText(QString()));
}

TFTxtSms::~TFTxtSms()
{
    // A line still being edited may be handed over as the list box goes: not to this window any more.
    m_numbers->disconnect(this);
    // The list box goes before the model it shows. Deleting it here also takes it off the window's
    // children, so it is not deleted a second time.
    delete M_mobile;
}

void TFTxtSms::updateCount()
{
    lblcount->setText(QStringLiteral("记录数：%1").arg(m_numbers->lineCount()));
}

void TFTxtSms::importClick()
{
    const QString fileName = FileDialogs::instance()->getOpenFileName(this, QStringLiteral("导入"), QString(),
        FileDialogs::qtFilter(QStringLiteral("文本文件 (*.txt)|*.txt")), nullptr);
    if (!fileName.isEmpty() && loadNumbers(fileName))
        Msg::info(QStringLiteral("导入完成。"));
}

// The reading runs as a job under the progress window and leaves its outcome in the locals
// captured by reference. These are looked at only after runWork returns, so the job must have
// ended by then.
bool TFTxtSms::loadNumbers(const QString& fileName)
{
    // Keeps the limit named in the warning equal to the one the reader applies.
    static_assert(kMaxListBytes == NumberList::kMaxBytes);
    std::optional<NumberList::Lines> lines;
    NumberList::Refusal refusal = NumberList::Refusal::None;
    QString reason;
    // canClose() refuses while this is set, so the window cannot go away under the running job. It
    // is cleared before any message is shown.
    m_reading = true;
    TfrmShowProgress::runWork(this, QStringLiteral("正在导入号码，请稍候......"),
        [&](const WorkerJob::Progress& progress) {
            lines = NumberList::readFile(fileName, &refusal, &reason, progress);
            return lines.has_value();
        });
    m_reading = false;
    switch (refusal) {
    case NumberList::Refusal::None:
        // The one place where the shown list is replaced. Taking the value relies on readFile
        // setting a refusal whenever it returns no lines.
        m_numbers->setLines(std::move(*lines));
        return true;
    case NumberList::Refusal::Unreadable:
        Msg::warning(FileErrors::readFailure(fileName, 0, reason));
        break;
    case NumberList::Refusal::TooLarge:
        // The shift turns bytes into whole megabytes: 8388608 >> 20 gives 8.
        Msg::warning(QStringLiteral("号码文件太大：") + fileName
            + QStringLiteral("\r\n号码文件不能超过%1 MB（约60万个号码），请分成几个文件导入。")
                  .arg(kMaxListBytes >> 20));
        break;
    case NumberList::Refusal::NotText:
        Msg::warning(QStringLiteral("文件不是文本文件：") + QDir::toNativeSeparators(fileName)
            + QStringLiteral("\r\n请选择每行一个手机号码的txt文件。"));
        break;
    case NumberList::Refusal::Stopped:
        break;
    }
    return false;
}

void TFTxtSms::smsLibraryClick()
{
    auto* library = new TFManSmsLib(this);
    if (library->ShowModal() == mrOk)
        M_sms->setPlainText(library->GetSmsContent());
}

// Brings a questioned number before the user. The former selection is cleared, so a following
// Delete removes just this line.
void TFTxtSms::selectLine(int line)
{
    const QModelIndex index = m_numbers->index(line);
    M_mobile->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    M_mobile->scrollTo(index);
    M_mobile->setFocus();
}

// Goes through the lines before checking the text, and returns true only when the messages are
// queued. Every refusal leaves the window open with its contents.
bool TFTxtSms::saveClick()
{
    if (m_numbers->isBlank()) {
        Msg::warning(QStringLiteral("请填写或者导入手机号码。"));
        return false;
    }
    QStringList numbers;
    int leftOut = 0;
    for (int i = 0; i < m_numbers->lineCount(); ++i) {
        const QString number = m_numbers->line(i).trimmed();
        if (number.isEmpty())
            continue;
        const QStringList questions = SmsQueue::numberListQuestions(number);
        // Confirming a question ends the save at that line; declining goes on to the next
        // question. Of 5 lines with one blank and one questioned but let pass, 3 are queued and
        // leftOut is 1, since blank lines are not counted.
        for (const QString& q : questions) {
            if (Msg::question(q)) {
                selectLine(i);
                return false;
            }
        }
        // A number the user let pass is still no number: it is left out and counted.
        if (questions.isEmpty())
            numbers << number;
        else
            ++leftOut;
    }
    if (!textReadyToQueue(M_sms))
        return false;
    const QString text = M_sms->toPlainText();
    // The list was not blank, but all its numbers may have been questioned and left out, so this
    // has to be tested again.
    if (numbers.isEmpty()) {
        Msg::warning(QStringLiteral("没有可以发送的手机号码。"));
        return false;
    }
    QString error;
    // A negative result means failure, with the reason in error.
    if (SmsQueue::queueNumbers(DM_ADOConn->ADOConn(), text, numbers, &error) < 0) {
        Msg::plain(error);
        return false;
    }
    OutboxLink::queued();
    QString done = QStringLiteral("短信添加到待发送列表完成。");
    if (leftOut > 0)
        done += QStringLiteral("\r\n\r\n有%1个错误的手机号码没有添加。").arg(leftOut);
    Msg::info(done);
    setModalResult(mrOk);
    return true;
}
