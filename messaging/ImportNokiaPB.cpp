/*
 * Shows a list of phone contacts in a grid and writes them as customers into a directory picked in
 * a tree. setContacts fills both the grid and the list that is written later. chooseDirectory
 * keeps the tree's current node and the read-only name box in step, and classId reads the two
 * together. importClick passes contacts, directory and area codes to PhoneImports::writeContacts
 * and then ends the window. DM_ADOConn must exist before the window is built, because the
 * constructor reads the tree through it.
 */
#include "messaging/ImportNokiaPB.h"

#include "core/logic/UnitDM.h"
#include "customers/logic/Directories.h"
#include "messaging/logic/PhoneImports.h"
#include "platform/DataGrid.h"
#include "platform/DbTreeView.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Clock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

QPointer<TFImportNokiaPB> FImportNokiaPB;

namespace {

// Looked for by name in the constructor; a book without it starts with no directory chosen.
const QString kDefaultDirectory = QStringLiteral("我的朋友");
// Progress is shown from this many contacts on.
constexpr int kProgressFrom = 200;

// The order is that of the contact fields, because setContacts puts field i into column i.
// SetAndroidPB names two columns by these texts, so a title changed here has to change there too.
const char* const kTitles[PhoneRecords::kContactFieldCount] = {"生日", "单位名称", "职务", "昵称", "姓名", "常用电话",
    "家庭电话", "公司电话", "手机号码", "常用传真", "地址", "城市", "省份", "电子邮件", "网址", "备注"};

} // namespace

TFImportNokiaPB::TFImportNokiaPB(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFImportNokiaPB"));
    setWindowTitle(QStringLiteral("将手机通讯录导入到系统中"));
    resize(900, 560);
    m_model = new QStandardItemModel(0, PhoneRecords::kContactFieldCount, this);
    for (int i = 0; i < PhoneRecords::kContactFieldCount; ++i)
        m_model->setHeaderData(i, Qt::Horizontal, QString::fromUtf8(kTitles[i]));
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    lblCount = new QLabel(QStringLiteral("记录数：0"), this);
    lblCount->setObjectName(QStringLiteral("lblCount"));

    E_className = new QLineEdit(this);
    E_className->setObjectName(QStringLiteral("E_className"));
    E_className->setReadOnly(true);
    treeClass = new DbTreeView(this);
    treeClass->setObjectName(QStringLiteral("treeClass"));
    treeClass->setHeaderHidden(true);
    treeClass->bind(DM_ADOConn->ADOConn(), Directories::treeLayout());
    // A failed read is reported, but the window is still built.
    QString error;
    if (!treeClass->reload(Directories::sortByName(DM_ADOConn->getApplicationPath()), &error))
        Msg::error(error);
    treeClass->expandAll();
    connect(treeClass, &DbTreeView::nodeClicked, this, &TFImportNokiaPB::chooseDirectory);
    // "我的朋友" until the user picks a directory, when there is one of that name.
    int preset = -1;
    // The first directory of that name wins. Without a match preset stays -1, chooseDirectory
    // clears the name box, and importClick will ask for a directory.
    for (const int id : treeClass->table().ids()) {
        if (treeClass->table().text(id) == kDefaultDirectory) {
            preset = id;
            break;
        }
    }
    chooseDirectory(preset);

    lblHint = new QLabel(
        QStringLiteral("小提示：1、手机号码重复的记录不导入；2、姓名和电话号码相同的记录不导入；3、“备注”将导入到系统的"
                       "“特别关注”字段。\r\n"),
        this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);
    BB_Import = new QPushButton(QStringLiteral("开始导入"), this);
    BB_Import->setObjectName(QStringLiteral("BB_Import"));
    BB_Close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));
    connect(BB_Import, &QPushButton::clicked, this, &TFImportNokiaPB::importClick);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("导入到目录："), this));
    side->addWidget(E_className);
    side->addWidget(treeClass, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(side);
    top->addWidget(DBGE_List, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCount);
    buttons->addStretch();
    buttons->addWidget(BB_Import);
    buttons->addWidget(BB_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(lblHint);
    layout->addLayout(buttons);
}

TFImportNokiaPB::~TFImportNokiaPB() = default;

// Replaces the grid rows and m_contacts together. The import reads m_contacts and not the grid, so
// the two must not drift apart.
void TFImportNokiaPB::setContacts(const QList<PhoneRecords::Contact>& contacts)
{
    m_contacts = contacts;
    // Drops the rows only: the column titles stay, including the one SetAndroidPB changes.
    m_model->setRowCount(0);
    for (const PhoneRecords::Contact& c : contacts) {
        QList<QStandardItem*> row;
        for (int i = 0; i < PhoneRecords::kContactFieldCount; ++i) {
            auto* item = new QStandardItem(c[i]);
            // An edit in the grid would not reach m_contacts and so would be lost on import.
            item->setEditable(false);
            row << item;
        }
        m_model->appendRow(row);
    }
    lblCount->setText(QStringLiteral("记录数：%1").arg(contacts.size()));
}

// Changes only what the grid shows. Values in the hidden columns stay in m_contacts and are still
// handed to the import.
void TFImportNokiaPB::SetAndroidPB()
{
    DBGE_List->setColumnHidden(QStringLiteral("生日"), true);
    DBGE_List->setColumnHidden(QStringLiteral("常用电话"), true);
    m_model->setHeaderData(PhoneRecords::CustomFax, Qt::Horizontal, QStringLiteral("工作传真"));
}

// The name box decides, because the tree can keep a current node after chooseDirectory has refused
// an id; that node must not be taken as the target.
int TFImportNokiaPB::classId() const
{
    return E_className->text().isEmpty() ? -1 : treeClass->currentId();
}

// A negative id, or one the tree does not hold, empties the name box and leaves the tree's current
// node alone.
void TFImportNokiaPB::chooseDirectory(int classId)
{
    if (classId < 0 || !treeClass->itemOf(classId)) {
        E_className->clear();
        return;
    }
    treeClass->setCurrentId(classId);
    E_className->setText(treeClass->table().text(classId));
}

void TFImportNokiaPB::importClick()
{
    const int id = classId();
    if (id < 0) {
        Msg::warning(QStringLiteral("请选择要导入的目录！"));
        treeClass->setFocus();
        return;
    }
    if (m_contacts.isEmpty()) {
        Msg::warning(QStringLiteral("没有记录！"));
        return;
    }
    if (!Msg::question(
            QStringLiteral("确实要将手机通讯薄导入到目录\"") + E_className->text() + QStringLiteral("\"中去吗？")))
        return;

    // Stays null for small imports: 199 contacts show no progress window, 200 do. The guarded
    // pointer turns null if the window is destroyed while events are processed, which is why it is
    // tested at each use.
    QPointer<TfrmShowProgress> progress;
    if (m_contacts.size() >= kProgressFrom) {
        progress = new TfrmShowProgress(this);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->STtitle->setText(QStringLiteral("正在导入手机通讯录，请稍候......"));
        progress->PB_status->setRange(0, int(m_contacts.size()));
        progress->show();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PhoneNumbers::AreaCodeSet areas
        = PhoneNumbers::AreaCodeSet::fromFile(DM_ADOConn->getApplicationPath() + QStringLiteral("city.xml"));
    const PhoneImports::ContactsWritten written = PhoneImports::writeContacts(
        DM_ADOConn->ADOConn(), m_contacts, id, areas, Clock::today(), [&progress](int done, int) {
            // Acts on multiples of 100 only, so a count of 150 is passed over. Events are let
            // through to repaint the bar, but without user input, so no click can start a second
            // import inside this one.
            if (progress && done % 100 == 0) {
                progress->PB_status->setValue(done);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        });
    QApplication::restoreOverrideCursor();
    if (progress)
        progress->deleteLater();
    // An import that met nothing but duplicates added no customers and announces nothing.
    if (written.ok && written.added > 0)
        DM_ADOConn->CustomersWritten();
    if (!written.ok) {
        Msg::error(written.error);
    } else {
        QString report = QStringLiteral("导入记录数：%1").arg(written.added);
        if (written.duplicates > 0)
            report += QStringLiteral("\r\n\r\n重复记录%1条没有导入。").arg(written.duplicates);
        Msg::info(report);
    }
    // Also reached after a failed write: mrOk means that the import was tried, not that it
    // succeeded.
    setModalResult(mrOk);
}
