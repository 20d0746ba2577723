#include "customers/BangShow.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr int kHeight = 28;
}

TFBangShow::TFBangShow(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TFBangShow"));
    setAttribute(Qt::WA_DeleteOnClose);
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    // The label takes the clicks to the window.
    lblTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblTitle);
    setFixedHeight(kHeight);
    setStyleSheet(QStringLiteral("background: #ffffe1; border: 1px solid #808080;"));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::close);
}

TFBangShow::~TFBangShow() = default;

void TFBangShow::SetTitle(const QString& ATitle, int ADealyMSec)
{
    lblTitle->setText(QLatin1Char(' ') + ATitle + QLatin1Char(' '));
    setFixedWidth(lblTitle->sizeHint().width());
    m_timer.start(ADealyMSec);
}

QString TFBangShow::text() const
{
    return lblTitle->text();
}

void TFBangShow::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    close();
}
