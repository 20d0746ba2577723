#pragma once

#include "platform/MessageBoxService.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

/**
 * Drives a real modal loop: waits until the active modal widget is of the expected class,
 * then runs the action on it (which should close it). Give it before starting the modal run.
 */
namespace ModalDriver {

void whenModal(const char* className, std::function<void(QWidget*)> action, int timeoutMs = 5000);

template<class W> void whenModal(std::function<void(W*)> action, int timeoutMs = 5000)
{
    whenModal(
        W::staticMetaObject.className(), [action](QWidget* w) { action(static_cast<W*>(w)); }, timeoutMs);
}

/// True when a whenModal action timed out without finding its window since the last call.
bool timedOut();

} // namespace ModalDriver

/**
 * The program's own message boxes on screen, for tests where what the event loop does while a box waits matters:
 * each box is answered with its default button (else its first) after the loop ran for a moment, as a user reads
 * before pressing Enter. Installed for its lifetime; the texts shown are kept in order, as the box shows them.
 */
class OnScreenBoxes
{
public:
    OnScreenBoxes();
    ~OnScreenBoxes();
    OnScreenBoxes(const OnScreenBoxes&) = delete;
    OnScreenBoxes& operator=(const OnScreenBoxes&) = delete;

    const QStringList& texts() const { return m_texts; }

private:
    void answer();

    MessageBoxService m_service;
    MessageService* m_previous = nullptr;
    QTimer m_poll;
    QStringList m_texts;
};

/**
 * Windows of one class that are shown while it lives are closed at once, as by a user who did not want them; it
 * counts them. For a test where such a window must not come, and must not hang the test when it does.
 */
class ClosedWhenShown
{
public:
    explicit ClosedWhenShown(const char* className);
    ~ClosedWhenShown();
    ClosedWhenShown(const ClosedWhenShown&) = delete;
    ClosedWhenShown& operator=(const ClosedWhenShown&) = delete;

    int count() const { return m_count; }

private:
    QByteArray m_className;
    int m_count = 0;
};
