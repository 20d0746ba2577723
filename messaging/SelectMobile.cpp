/*
 * Lets the user tick phones in a two-column grid and gives the list back with the new ticks.
 * setPhones() keeps a copy of the list and builds one row per phone; phones() merges the check
 * states into that copy. The OK button asks confirm(), which reads the same merged list, and
 * closes the window when a tick is found.
 */
#include "messaging/SelectMobile.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

QPointer<TFSelectMobile> FSelectMobile;

TFSelectMobile::TFSelectMobile(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSelectMobile"));
    setWindowTitle(QStringLiteral("请选择发送短信的手机"));
    DBGE_Mobile = new QTableWidget(0, 2, this);
    DBGE_Mobile->setObjectName(QStringLiteral("DBGE_Mobile"));
    DBGE_Mobile->setHorizontalHeaderLabels({QStringLiteral("手机名称"), QStringLiteral("选中")});
    DBGE_Mobile->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    DBGE_Mobile->verticalHeader()->hide();
    DBGE_Mobile->setSelectionMode(QAbstractItemView::SingleSelection);
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGE_Mobile);
    layout->addLayout(buttons);
    resize(360, 260);
    // A refused confirm() leaves the window open, so the user can tick a phone and try again.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        if (confirm())
            setModalResult(mrOk);
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

TFSelectMobile::~TFSelectMobile() = default;

// Row n of the grid stands for entry n of m_phones. phones() relies on this match, so the rows
// must not be sorted or removed separately.
void TFSelectMobile::setPhones(const QList<OnlinePhone>& phones)
{
    m_phones = phones;
    DBGE_Mobile->setRowCount(int(phones.size()));
    for (int row = 0; row < phones.size(); ++row) {
        // Two phones of one name show their addresses.
        auto* name = new QTableWidgetItem(OnlinePhones::label(phones.at(row), phones));
        // Leaving out the editable flag keeps the label fixed; the tick cell below can be checked
        // but not typed into.
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        tick->setCheckState(phones.at(row).isSelected ? Qt::Checked : Qt::Unchecked);
        DBGE_Mobile->setItem(row, 0, name);
        DBGE_Mobile->setItem(row, 1, tick);
    }
}

// Starts from the stored list so that the other fields of each phone survive, and replaces
// isSelected alone. The stored list itself stays as it was given.
QList<OnlinePhone> TFSelectMobile::phones() const
{
    QList<OnlinePhone> out = m_phones;
    for (int row = 0; row < out.size(); ++row)
        out[row].isSelected = DBGE_Mobile->item(row, 1)->checkState() == Qt::Checked;
    return out;
}

// An empty phone list also ends in the warning, since the loop then finds no tick.
bool TFSelectMobile::confirm()
{
    for (const OnlinePhone& phone : phones()) {
        if (phone.isSelected)
            return true;
    }
    Msg::warning(QStringLiteral("请选择手机。"));
    return false;
}
