#pragma once

#include <QLabel>

/** An image control that reports the mouse entering and leaving it. */
class myImage1 : public QLabel
{
    Q_OBJECT
public:
    explicit myImage1(QWidget* parent = nullptr);

signals:
    void OnMouseEnter();
    void OnMouseLeave();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};
