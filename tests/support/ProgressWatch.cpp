/*
 * Looks for the active progress window whenever the job lets events run, and copies what it shows
 * into public fields that the test can read afterwards.
 */
#include "tests/support/ProgressWatch.h"

#include "platform/ShowProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

ProgressWatch::ProgressWatch(int cancelAt, bool startNow)
    : m_cancelAt(cancelAt)
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        auto* progress = qobject_cast<TfrmShowProgress*>(QApplication::activeModalWidget());
        if (!progress || !progress->isVisible())
            return;
        if (!onlyTitle.isEmpty() && progress->STtitle->text() != onlyTitle)
            return;
        // Overwritten at each look, so the fields keep the last state seen.
        title = progress->STtitle->text();
        caption = progress->windowTitle();
        maximum = progress->PB_status->maximum();
        cancelEnabled = progress->Bcancel->isEnabled();
        // The bar may pass the row between two looks, hence not an equality; `cancelled` limits
        // this to one click.
        if (m_cancelAt >= 0 && !cancelled && progress->PB_status->value() >= m_cancelAt) {
            QTest::mouseClick(progress->Bcancel, Qt::LeftButton);
            cancelled = true;
        }
    });
    if (startNow)
        start();
}
