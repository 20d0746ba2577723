/*
 * Deals with windows whose modal loop blocks the test, by timers that fire inside that loop.
 * whenModal polls for one window and hands it to an action, OnScreenBoxes presses buttons for as
 * long as it lives, and ClosedWhenShown closes windows from FormBase's show hook. Each has to be
 * set up before the call that opens the window.
 */
#include "tests/support/ModalDriver.h"

#include "platform/FormBase.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {
bool g_timedOut = false;

void poll(
    QByteArray className, std::function<void(QWidget*)> action, std::shared_ptr<QElapsedTimer> clock, int timeoutMs)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->inherits(className.constData()) && modal->isVisible()) {
        action(modal);
        return;
    }
    if (clock->elapsed() > timeoutMs) {
        g_timedOut = true;
        // End whatever is modal so the test does not hang; hiding skips any close question.
        if (modal)
            modal->hide();
        return;
    }
    // The clock is shared by all the retries, so the timeout counts from whenModal and not from
    // the last look. A modal window of another class does not end the wait.
    QTimer::singleShot(10, [=] { poll(className, action, clock, timeoutMs); });
}
} // namespace

namespace ModalDriver {

void whenModal(const char* className, std::function<void(QWidget*)> action, int timeoutMs)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QByteArray name(className);
    QTimer::singleShot(0, [=] { poll(name, action, clock, timeoutMs); });
}

bool timedOut()
{
    // Reading clears the flag, which all whenModal calls share.
    const bool was = g_timedOut;
    g_timedOut = false;
    return was;
}

} // namespace ModalDriver

OnScreenBoxes::OnScreenBoxes()
{
    m_previous = MessageService::install(&m_service);
    m_poll.setInterval(20);
    QObject::connect(&m_poll, &QTimer::timeout, [this] { answer(); });
    m_poll.start();
}

OnScreenBoxes::~OnScreenBoxes()
{
    MessageService::install(m_previous);
}

void OnScreenBoxes::answer()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    QAbstractButton* button = box->defaultButton();
    if (!button && !box->buttons().isEmpty())
        button = box->buttons().first();
    if (!button)
        return;
    m_texts << box->text();
    button->click();
}

ClosedWhenShown::ClosedWhenShown(const char* className)
    : m_className(className)
{
    FormBase::setShowHook([this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->inherits(m_className.constData()) || !w->isVisible() || w->property("closedWhenShown").toBool())
                continue;
            // The mark keeps a window that is still visible at the next hook call from being
            // counted twice.
            w->setProperty("closedWhenShown", true);
            ++m_count;
            // The close waits for the event loop, so the show in progress ends first; with w as
            // context the call is dropped if the window is deleted before.
            QTimer::singleShot(0, w, &QWidget::close);
        }
    });
}

ClosedWhenShown::~ClosedWhenShown()
{
    // The hook captures this, so it must not outlive the object.
    FormBase::setShowHook(nullptr);
}
