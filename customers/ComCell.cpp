/*
 * Lets the user check titles in a list and choose one of the checked ones as the target. Every
 * change of a check mark rebuilds the target box through syncTargets, so the box offers just what
 * is checked. okClick accepts the dialog only when a target stands in the box.
 */
#include "customers/ComCell.h"

#include "platform/logic/MessageService.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFComCell::TFComCell(const QStringList& titles, QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFComCell"));
    setWindowTitle(QStringLiteral("合并单元格"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("chkList"));
    for (const QString& t : titles) {
        auto* item = new QListWidgetItem(t, m_list);
        // Without the selectable flag a row can be checked but not highlighted.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_target = new QComboBox(this);
    m_target->setObjectName(QStringLiteral("cbbNewCell"));
    auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("第一步：请选择要合并的单元格"), this));
    layout->addWidget(m_list, 1);
    layout->addWidget(new QLabel(QStringLiteral("第二步：请选择合并后新的单元格"), this));
    layout->addWidget(m_target);
    layout->addLayout(buttons);
    resize(320, 420);
    // Connected after the list is filled, since setting the first check states would otherwise
    // call syncTargets for each title.
    connect(m_list, &QListWidget::itemChanged, this, [this] { syncTargets(); });
    connect(ok, &QPushButton::clicked, this, &TFComCell::okClick);
    connect(cancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

TFComCell::~TFComCell() = default;

void TFComCell::setChecked(const QString& title, bool checked)
{
    for (int i = 0; i < m_list->count(); ++i) {
        // A changed check state fires itemChanged, so the target box is already rebuilt on return
        // and setTarget can follow at once. Equal titles are all changed.
        if (m_list->item(i)->text() == title)
            m_list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList TFComCell::checkedTitles() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->checkState() == Qt::Checked)
            out << m_list->item(i)->text();
    }
    return out;
}

bool TFComCell::setTarget(const QString& title)
{
    const int index = m_target->findText(title);
    if (index < 0)
        return false;
    m_target->setCurrentIndex(index);
    return true;
}

QString TFComCell::target() const
{
    return m_target->currentText();
}

bool TFComCell::okClick()
{
    if (target().isEmpty()) {
        Msg::warning(QStringLiteral("请选择要合并的单元格。"));
        return false;
    }
    setModalResult(mrOk);
    return true;
}

// The target is always one of the checked columns.
void TFComCell::syncTargets()
{
    // Read before clear, which empties the box.
    const QString current = target();
    const QStringList checked = checkedTitles();
    m_target->clear();
    m_target->addItems(checked);
    const int index = m_target->findText(current);
    // Filling an empty box selects its first entry by itself; this line undoes that. With A and B
    // checked and B as target, checking C keeps B, while unchecking B gives -1 and a blank box,
    // which okClick refuses.
    m_target->setCurrentIndex(index); // none until the user chooses one
}
