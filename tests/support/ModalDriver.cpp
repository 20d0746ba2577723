#include "tests/support/ModalDriver.h"

#include <QElapsedTimer>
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
    const bool was = g_timedOut;
    g_timedOut = false;
    return was;
}

} // namespace ModalDriver
