#include "platform/FormBase.h"

#include "platform/BackingStoreWarmup.h"
#include "platform/ModalPlacement.h"
#include "platform/logic/FreeMemory.h"

#include <QCloseEvent>
#include <QPointer>

namespace {
std::function<void()> g_showHook;
} // namespace

FormBase::FormBase(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

FormBase::~FormBase()
{
    // What the window held lies free now.
    FreeMemory::giveBackSoon();
}

void FormBase::setShowHook(std::function<void()> hook)
{
    g_showHook = std::move(hook);
}

void FormBase::setFreeOnClose(bool free)
{
    setAttribute(Qt::WA_DeleteOnClose, free);
}

int FormBase::ShowModal()
{
    // Like a released form, a freed window goes only when control is back in the event loop,
    // so the caller can still read its values after this returns.
    const bool freeOnClose = testAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPointer<FormBase> guard(this);
    m_modalResult = mrNone;
    const bool raised = ModalPlacement::keepAbove(this);
    const int result = exec();
    if (!guard)
        return mrCancel;
    if (raised)
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (freeOnClose) {
        setAttribute(Qt::WA_DeleteOnClose, true);
        deleteLater();
    }
    return result;
}

void FormBase::setModalResult(int result)
{
    done(result);
}

void FormBase::showEvent(QShowEvent* event)
{
    // After the dialog's own placement (centred on its owner), which a move before it would cancel.
    QDialog::showEvent(event);
    if (!m_keptOnScreen && isWindow() && !event->spontaneous()) {
        m_keptOnScreen = true;
        keepOnScreen();
    }
    if (g_showHook)
        g_showHook();
    if (!event->spontaneous())
        BackingStoreWarmup::start(this);
}

void FormBase::keepOnScreen()
{
    ModalPlacement::keepOnScreen(this);
}

bool FormBase::queryClose()
{
    // One close runs through closeEvent, reject and done: ask once.
    if (m_closeApproved)
        return true;
    m_closeApproved = canClose();
    return m_closeApproved;
}

void FormBase::closeEvent(QCloseEvent* event)
{
    if (!queryClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
    m_closeApproved = false;
}

void FormBase::done(int result)
{
    if (!queryClose())
        return;
    m_modalResult = result;
    QDialog::done(result);
    m_closeApproved = false;
}

void FormBase::reject()
{
    done(closeResult());
}
