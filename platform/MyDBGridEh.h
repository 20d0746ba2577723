#pragma once

#include <QTableView>

/** A grid that takes the keyboard focus on any left or right click before handling it. */
class TMyDBGridEh : public QTableView
{
    Q_OBJECT
public:
    explicit TMyDBGridEh(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
