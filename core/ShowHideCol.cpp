#include "core/ShowHideCol.h"

#include "core/logic/UnitDM.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/FileErrors.h"
#include "platform/logic/TextCodec.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

TFShowHideCol::TFShowHideCol(QWidget* owner)
    : FormBase(owner)
{
    setWindowTitle(QStringLiteral("显示/隐藏列"));
    auto* label = new QLabel(QStringLiteral("请选择要隐藏的列："), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("CLB_Title"));
    auto* all = new QPushButton(QStringLiteral("全选"), this);
    all->setObjectName(QStringLiteral("btnAll"));
    auto* none = new QPushButton(QStringLiteral("全不选"), this);
    none->setObjectName(QStringLiteral("btnNone"));
    auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("BB_OK"));
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("BB_Cancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    resize(320, 420);

    const auto tickAll = [this](Qt::CheckState state) {
        for (int i = 0; i < m_list->count(); ++i)
            m_list->item(i)->setCheckState(state);
        m_changed = true;
    };
    connect(all, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Checked); });
    connect(none, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Unchecked); });
    connect(m_list, &QListWidget::itemChanged, this, [this] { m_changed = true; });
    connect(ok, &QPushButton::clicked, this, &TFShowHideCol::okClick);
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
}

TFShowHideCol::~TFShowHideCol() = default;

void TFShowHideCol::setTitles(const QStringList& titles, const QStringList& hidden)
{
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const QString& title : titles) {
        auto* item = new QListWidgetItem(title, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(hidden.contains(title) ? Qt::Checked : Qt::Unchecked);
    }
    m_changed = false;
}

QStringList TFShowHideCol::tickedTitles() const
{
    QStringList ticked;
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->checkState() == Qt::Checked)
            ticked << m_list->item(i)->text();
    }
    return ticked;
}

void TFShowHideCol::okClick()
{
    const QStringList ticked = tickedTitles();
    if (ticked.size() == m_list->count()) {
        Msg::warning(QStringLiteral("您选择了全部隐藏列，无法保存。"));
        return;
    }
    int result = mrCancel;
    if (m_changed) {
        QSaveFile file(AppInfo::applicationPath() + QStringLiteral("temp.ini"));
        QString text;
        for (const QString& title : ticked)
            text += title + QStringLiteral("\r\n");
        if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit())
            result = mrOk;
        else
            Msg::error(FileErrors::writeFailure(file.fileName(), 0, file.errorString()));
    }
    setModalResult(result);
}

QStringList TFShowHideCol::readHiddenTitles(const QString& appPath)
{
    QFile file(appPath + QStringLiteral("temp.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList titles;
    for (const QString& line : TextCodec::decodeText(file.readAll()).split(QLatin1Char('\n'))) {
        const QString title = QString(line).remove(QLatin1Char('\r'));
        if (!title.isEmpty())
            titles << title;
    }
    return titles;
}
