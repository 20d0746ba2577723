#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

/** Watches for the progress window while a long job runs, and presses its cancel once the bar reaches a row. */
class ProgressWatch : public QObject
{
public:
    /// `cancelAt` -1 never cancels.
    explicit ProgressWatch(int cancelAt, bool startNow = true);

    void start() { m_timer.start(0); }
    void stop() { m_timer.stop(); }

    /// When set, only a progress window with this title is watched (and cancelled).
    QString onlyTitle;
    QString title;
    /// The window's caption as it was shown.
    QString caption;
    int maximum = 0;
    bool cancelEnabled = false;
    bool cancelled = false;

private:
    int m_cancelAt;
    QTimer m_timer;
};
