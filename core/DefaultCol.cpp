#include "core/DefaultCol.h"

#include "core/logic/UnitDM.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/IniFile.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString kNone = QStringLiteral("无");
} // namespace

TFDefaultCol::TFDefaultCol(QWidget* owner)
    : FormBase(owner)
{
    setWindowTitle(QStringLiteral("设置默认排序列"));
    const auto makeRow = [this](const QString& name, QComboBox*& list, QRadioButton*& asc, QRadioButton*& desc) {
        list = new QComboBox(this);
        list->setObjectName(QStringLiteral("CB_Sort") + name);
        asc = new QRadioButton(QStringLiteral("升序"), this);
        asc->setObjectName(QStringLiteral("RB_Asc") + name);
        desc = new QRadioButton(QStringLiteral("降序"), this);
        desc->setObjectName(QStringLiteral("RB_Desc") + name);
        auto* group = new QButtonGroup(this);
        group->addButton(asc);
        group->addButton(desc);
        asc->setChecked(true);
    };
    makeRow(QStringLiteral("1"), m_sort1, m_asc1, m_desc1);
    makeRow(QStringLiteral("2"), m_sort2, m_asc2, m_desc2);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("第一个默认排序列"), this), 0, 0);
    grid->addWidget(m_sort1, 0, 1);
    grid->addWidget(m_asc1, 0, 2);
    grid->addWidget(m_desc1, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("第二个默认排序列"), this), 1, 0);
    grid->addWidget(m_sort2, 1, 1);
    grid->addWidget(m_asc2, 1, 2);
    grid->addWidget(m_desc2, 1, 3);

    auto* tip = new QLabel(QStringLiteral("重要提示：设置默认排序列在数据量较大的情况下会导致速度慢，慎用。"), this);
    tip->setStyleSheet(QStringLiteral("color: red"));
    auto* usage = new QLabel(QStringLiteral("客户列表打开、点击目录和查找之后，按照这里设置的两个列排序；"
                                            "选择“无”表示不按该列排序。"),
        this);
    usage->setWordWrap(true);
    auto* save = new QPushButton(QStringLiteral("保存(&S)"), this);
    save->setObjectName(QStringLiteral("BB_Save"));
    auto* closeButton = new QPushButton(QStringLiteral("关闭(&X)"), this);
    closeButton->setObjectName(QStringLiteral("BB_Close"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(tip);
    layout->addWidget(usage);
    layout->addLayout(buttons);

    connect(save, &QPushButton::clicked, this, &TFDefaultCol::saveClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

TFDefaultCol::~TFDefaultCol() = default;

void TFDefaultCol::setTitles(const QStringList& titles)
{
    for (QComboBox* list : {m_sort1, m_sort2}) {
        list->clear();
        list->addItem(kNone);
        list->addItems(titles);
    }
}

void TFDefaultCol::DOGetIni()
{
    const IniFile ini(AppInfo::applicationPath() + QStringLiteral("defaultsort.ini"));
    const auto read = [&ini](const QString& section, QComboBox* list, QRadioButton* asc, QRadioButton* desc) {
        const QString title = ini.readString(section, QStringLiteral("FIELDHZ"));
        list->setCurrentIndex(title.isEmpty() ? -1 : list->findText(title, Qt::MatchExactly));
        if (ini.readInteger(section, QStringLiteral("SORTTYPE"), 0) != 0)
            desc->setChecked(true);
        else
            asc->setChecked(true);
    };
    read(QStringLiteral("SORT1"), m_sort1, m_asc1, m_desc1);
    read(QStringLiteral("SORT2"), m_sort2, m_asc2, m_desc2);
}

void TFDefaultCol::saveClick()
{
    const QString t1 = m_sort1->currentText();
    const QString t2 = m_sort2->currentText();
    if (t1 == t2 && t1 != kNone && !t1.isEmpty()) {
        Msg::warning(QStringLiteral("两个默认排序列不能相同！"));
        return;
    }
    IniFile ini(AppInfo::applicationPath() + QStringLiteral("defaultsort.ini"));
    const auto write = [&](const QString& section, const QString& title, QRadioButton* asc) {
        const QString field = m_lookup && !title.isEmpty() ? m_lookup(title) : QString();
        bool ok = ini.writeString(section, QStringLiteral("FIELDHZ"), title);
        ok = ini.writeString(section, QStringLiteral("FIELDNAME"), field) && ok;
        return ini.writeInteger(section, QStringLiteral("SORTTYPE"), asc->isChecked() ? 0 : 1) && ok;
    };
    const bool ok = write(QStringLiteral("SORT1"), t1, m_asc1) && write(QStringLiteral("SORT2"), t2, m_asc2);
    if (!ok) {
        Msg::error(QStringLiteral("无法保存：") + ini.path());
        return;
    }
    if (DM_ADOConn)
        DM_ADOConn->setMyCustomsort();
    setModalResult(mrOk);
}
