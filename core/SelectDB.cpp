#include "core/SelectDB.h"

#include "core/MainUnit.h"
#include "core/logic/DatabaseCheck.h"
#include "core/logic/UnitDM.h"
#include "platform/FileDialogs.h"
#include "platform/logic/MessageService.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

QPointer<TFSelectDB> FSelectDB;

const QString TFSelectDB::kListFile = QStringLiteral("ListDB.ini");
const QString TFSelectDB::kFlagFile = QStringLiteral("ChangDBFlag.ini");

namespace {

bool writeLines(const QString& file, const QStringList& lines)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    for (const QString& line : lines)
        out.write(line.toUtf8() + "\r\n");
    return out.commit();
}

} // namespace

TFSelectDB::TFSelectDB(QWidget* owner)
    : FormBase(owner)
    , m_appPath(DM_ADOConn->getApplicationPath())
{
    setObjectName(QStringLiteral("TFSelectDB"));
    setWindowTitle(QStringLiteral("切换数据库"));

    E_FileName = new QLineEdit(this);
    E_FileName->setObjectName(QStringLiteral("E_FileName"));
    BB_Browse = new QPushButton(QStringLiteral("浏览(&B)"), this);
    BB_Browse->setObjectName(QStringLiteral("BB_Browse"));
    LB_DBList = new QListWidget(this);
    LB_DBList->setObjectName(QStringLiteral("LB_DBList"));
    LB_DBList->setContextMenuPolicy(Qt::ActionsContextMenu);
    N_DelList = new QAction(QStringLiteral("删除(&D)"), LB_DBList);
    N_DelList->setObjectName(QStringLiteral("N_DelList"));
    LB_DBList->addAction(N_DelList);
    chkAutoOpen = new QCheckBox(QStringLiteral("软件启动时自动打开该窗口"), this);
    chkAutoOpen->setObjectName(QStringLiteral("chkAutoOpen"));
    BB_OK = new QPushButton(QStringLiteral("确定(&O)"), this);
    BB_OK->setObjectName(QStringLiteral("BB_OK"));
    BB_OK->setDefault(true);
    BB_Cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    BB_Cancel->setObjectName(QStringLiteral("BB_Cancel"));

    auto* file = new QHBoxLayout;
    file->addWidget(E_FileName, 1);
    file->addWidget(BB_Browse);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chkAutoOpen);
    buttons->addStretch();
    buttons->addWidget(BB_OK);
    buttons->addWidget(BB_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("小提示：共享目标文件夹，可方便的实现局域网数据库共享。"), this));
    layout->addWidget(new QLabel(QStringLiteral("系统的数据库文件为目标文件夹下的DudizURE.mdb。"), this));
    auto* network = new QLabel(QStringLiteral("注意：同一个数据库文件同一时间只能由一台电脑使用。"), this);
    network->setObjectName(QStringLiteral("lblOneComputer"));
    layout->addWidget(network);
    layout->addLayout(file);
    layout->addWidget(LB_DBList, 1);
    layout->addLayout(buttons);
    resize(520, 340);

    const QStringList history = readHistory(m_appPath);
    LB_DBList->addItems(history);
    m_openedWith = history;
    N_DelList->setEnabled(LB_DBList->count() > 0);
    chkAutoOpen->setChecked(QFile::exists(m_appPath + kFlagFile));

    connect(BB_Browse, &QPushButton::clicked, this, &TFSelectDB::browse);
    connect(LB_DBList, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { E_FileName->setText(item->text()); });
    connect(LB_DBList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        E_FileName->setText(item->text());
        BB_OK->click();
    });
    connect(N_DelList, &QAction::triggered, this, &TFSelectDB::deleteHistoryLine);
    connect(chkAutoOpen, &QCheckBox::clicked, this, &TFSelectDB::autoOpenClicked);
    connect(BB_OK, &QPushButton::clicked, this, [this] { confirm(); });
    connect(BB_Cancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

TFSelectDB::~TFSelectDB() = default;

QStringList TFSelectDB::readHistory(const QString& applicationPath)
{
    QFile file(applicationPath + kListFile);
    QStringList lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty() && !lines.contains(line))
            lines << line;
    }
    return lines;
}

QStringList TFSelectDB::history() const
{
    QStringList lines;
    for (int i = 0; i < LB_DBList->count(); ++i)
        lines << LB_DBList->item(i)->text();
    return lines;
}

void TFSelectDB::browse()
{
    const QString start = E_FileName->text().trimmed().isEmpty() ? QString(m_appPath + TDM_ADOConn::kDatabaseFile)
                                                                 : E_FileName->text().trimmed();
    const QString chosen = FileDialogs::instance()->getOpenFileName(this, QStringLiteral("请选择数据库文件"), start,
        FileDialogs::qtFilter(QStringLiteral("数据库文件(*.mdb *.MDB)|*.mdb *.MDB|所有文件(*)|*")), nullptr);
    if (!chosen.isEmpty())
        E_FileName->setText(QDir::toNativeSeparators(chosen));
}

void TFSelectDB::deleteHistoryLine()
{
    delete LB_DBList->currentItem();
    N_DelList->setEnabled(LB_DBList->count() > 0);
}

void TFSelectDB::autoOpenClicked(bool checked)
{
    const QString flag = m_appPath + kFlagFile;
    if (checked) {
        if (!QFile::exists(flag)) {
            QFile f(flag);
            f.open(QIODevice::WriteOnly);
        }
    } else if (QFile::exists(flag) && !QFile::remove(flag)) {
        Msg::plain(QStringLiteral("delete error"));
    }
}

bool TFSelectDB::confirm()
{
    const QString file = E_FileName->text().trimmed();
    if (file.isEmpty()) {
        Msg::warning(QStringLiteral("请选择文件"));
        return false;
    }
    if (DatabaseCheck::isZipFile(file)) {
        Msg::warning(QStringLiteral("该文件已压缩，请先解压。"));
        return false;
    }
    if (!QFileInfo(file).isFile()) {
        Msg::warning(
            QStringLiteral("该文件不存在，请浏览找到正确的文件。\r\n如果是局域网共享文件，请确保能正常访问该文件夹。"));
        return false;
    }
    QString problem;
    if (!DM_ADOConn->ChangeDbOk(file, &problem)) {
        Msg::warning(problem);
        return false;
    }
    if (!history().contains(file)) {
        LB_DBList->addItem(file);
        N_DelList->setEnabled(true);
    }
    if (history() != m_openedWith)
        writeLines(m_appPath + kListFile, history());
    m_chosen = file;
    if (FMainFrm)
        FMainFrm->setChangedDB(file);
    setModalResult(mrOk);
    return true;
}
