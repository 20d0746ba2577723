#include "followup/MySch.h"

#include "core/logic/UnitDM.h"

#include <QCloseEvent>

QPointer<TFMySch> FMySch;

TFMySch::TFMySch(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFMySch"));
    setWindowTitle(QStringLiteral("日程"));
    setFreeOnClose(false);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(800, 600);
    DM_ADOConn->setNoticeHandler([this] { reOpen(); });
}

TFMySch::~TFMySch()
{
    if (DM_ADOConn)
        DM_ADOConn->setNoticeHandler(nullptr);
}

void TFMySch::reOpen()
{
    if (m_dealing)
        return;
}

void TFMySch::closeEvent(QCloseEvent* event)
{
    // The close box only hides the calendar.
    event->ignore();
    hide();
}
