#include "platform/MyImage.h"

myImage1::myImage1(QWidget* parent)
    : QLabel(parent)
{ }

void myImage1::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    emit OnMouseEnter();
}

void myImage1::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    emit OnMouseLeave();
}
