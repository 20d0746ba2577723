#include "platform/PickListEditor.h"

#include "platform/logic/PickList.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

PickListEditor::PickListEditor(int maxChars, const QString& saveError, QWidget* owner)
    : FormBase(owner)
    , m_maxChars(maxChars)
    , m_saveError(saveError)
{
    resize(300, 360);
    mmList = new QPlainTextEdit(this);
    mmList->setObjectName(QStringLiteral("mmList"));
    mmList->setLineWrapMode(QPlainTextEdit::NoWrap);
    BB_Save = new QPushButton(QStringLiteral("保存(&S)"), this);
    BB_Save->setObjectName(QStringLiteral("BB_Save"));
    BB_Close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_Save);
    buttons->addWidget(BB_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mmList);
    layout->addLayout(buttons);

    connect(mmList, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading && isVisible())
            m_changed = true;
    });
    connect(BB_Save, &QPushButton::clicked, this, [this] { save(); });
    connect(BB_Close, &QPushButton::clicked, this, &QWidget::close);
}

PickListEditor::~PickListEditor() = default;

void PickListEditor::setFileName(const QString& sFileName)
{
    m_fileName = PickList::resolve(sFileName);
    QString text;
    // Each line ends with a break, as the file holds it, so that a last empty line survives.
    for (const QString& line : PickList::read(m_fileName))
        text += line + QLatin1Char('\n');
    m_loading = true;
    mmList->setPlainText(text);
    m_loading = false;
    m_changed = false;
}

void PickListEditor::showEvent(QShowEvent* event)
{
    FormBase::showEvent(event);
    m_changed = false;
}

bool PickListEditor::save()
{
    if (!m_changed) {
        Msg::info(QStringLiteral("没有改动"));
        return false;
    }
    const QStringList lines = PickList::splitLines(mmList->toPlainText());
    const int tooLong = PickList::firstTooLong(lines, m_maxChars);
    if (tooLong >= 0) {
        Msg::warning(lines.at(tooLong) + QStringLiteral("超过了%1个字符，请检查。").arg(m_maxChars));
        return false;
    }
    if (!PickList::write(m_fileName, lines)) {
        Msg::error(m_saveError);
        return false;
    }
    Msg::info(QStringLiteral("保存完成！"));
    m_changed = false;
    m_result = mrOk;
    return true;
}

bool PickListEditor::keepTypedEntry(QComboBox* combo, const QString& path, bool sorted, QString* error)
{
    const QString text = combo->currentText().trimmed();
    if (text.isEmpty() || combo->findText(text) >= 0)
        return true;
    {
        const QSignalBlocker block(combo);
        const QString current = combo->currentText();
        combo->addItem(text);
        if (sorted)
            combo->model()->sort(0);
        combo->setEditText(current);
    }
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return PickList::write(path, items, error);
}

void PickListEditor::loadItems(QComboBox* combo, const QString& path)
{
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(PickList::read(path));
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(combo->findText(text));
}
