#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

/** The toast: a borderless line of text that stays on top for a while; a click closes it. */
class TFBangShow : public QWidget
{
    Q_OBJECT
public:
    explicit TFBangShow(QWidget* owner = nullptr);
    ~TFBangShow() override;

    /// Shows " title " and closes after `ADealyMSec` milliseconds.
    void SetTitle(const QString& ATitle, int ADealyMSec);
    QString text() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* lblTitle = nullptr;
    QTimer m_timer;
};
