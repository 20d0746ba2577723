#include "core/MainUnit.h"

#include "core/logic/UnitDM.h"

#include <QLabel>
#include <QStatusBar>

QPointer<TFMainFrm> FMainFrm;

TFMainFrm::TFMainFrm(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TFMainFrm"));
    resize(964, 660);

    m_statusPanel0 = new QLabel(QStringLiteral("正在初始化相关端口......"), this);
    m_statusPanel0->setObjectName(QStringLiteral("SB_Main0"));
    m_statusPanel1 = new QLabel(this);
    m_statusPanel1->setObjectName(QStringLiteral("SB_Main1"));
    m_statusPanel1->setAlignment(Qt::AlignCenter);
    statusBar()->setObjectName(QStringLiteral("SB_Main"));
    statusBar()->addWidget(m_statusPanel0, 1);
    statusBar()->addPermanentWidget(m_statusPanel1);
    m_statusPanel1->setText(QStringLiteral("登录用户：") + DM_ADOConn->GetLogUserName());

    setWindowTitle(DM_ADOConn->getSOFTNAME() + QStringLiteral("单机版") + DM_ADOConn->getVer());
}

TFMainFrm::~TFMainFrm() = default;

QString TFMainFrm::getUserName() const
{
    return DM_ADOConn->GetLogUserName();
}

void TFMainFrm::setStatusText(const QString& text)
{
    m_statusPanel0->setText(text);
}

QString TFMainFrm::statusText() const
{
    return m_statusPanel0->text();
}

void TFMainFrm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    DM_ADOConn->checkNotice();
}
