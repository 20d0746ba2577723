#pragma once

#include <QApplication>
#include <QString>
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
