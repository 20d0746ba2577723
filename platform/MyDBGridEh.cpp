#include "platform/MyDBGridEh.h"

#include <QMouseEvent>

TMyDBGridEh::TMyDBGridEh(QWidget* parent)
    : QTableView(parent)
{ }

void TMyDBGridEh::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        setFocus(Qt::MouseFocusReason);
    QTableView::mousePressEvent(event);
}
