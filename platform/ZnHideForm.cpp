/*
 * Watches one window through an event filter and turns its Move, Leave and Enter events into
 * docking, hiding and showing. A move is snapped to a near screen edge and sets the dock position;
 * leaving a docked window slides it out, and entering the strip that remains brings it back. Moves
 * made here come back through the same filter, so moveForm announces each one for formMoved to
 * tell it from a user's drag. None of the docking runs until setAutoDock(true) installs the
 * filter.
 */
#include "platform/ZnHideForm.h"

#include "platform/logic/AppInfo.h"
#include "platform/logic/MessageService.h"

#include <QCursor>
#include <QEvent>
#include <QMetaMethod>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {
QWidget* nearestWindow(QObject* owner)
{
    for (QObject* o = owner; o; o = o->parent()) {
        if (auto* w = qobject_cast<QWidget*>(o))
            return w->window();
    }
    return nullptr;
}
} // namespace

TZnHideForm::TZnHideForm(QObject* owner)
    : QObject(owner)
{
    FMainForm = nearestWindow(owner);
    // Without a form the component says so and docks nothing.
    if (!FMainForm)
        Msg::error(QStringLiteral("未找到主窗体"), AppInfo::title());
}

TZnHideForm::~TZnHideForm()
{
    setAutoDock(false);
}

bool TZnHideForm::setEdgeSpace(int value)
{
    if (value < 1 || value > 50) {
        Msg::error(QStringLiteral("请填写1-50以内的数字"), AppInfo::title());
        return false;
    }
    FEdgeSpace = value;
    return true;
}

bool TZnHideForm::setValidSpace(int value)
{
    if (value < 5 || value > 50) {
        Msg::error(QStringLiteral("请填写5-50以内的数字"), AppInfo::title());
        return false;
    }
    FValidSpace = value;
    return true;
}

void TZnHideForm::setAutoDock(bool value)
{
    if (value == FAutoDock)
        return;
    FAutoDock = value;
    if (value) {
        if (FMainForm) {
            // Gives the first move a frame to compare with, since snap needs the direction of
            // travel.
            FFormRect = FMainForm->frameGeometry();
            FMainForm->installEventFilter(this);
        }
        FTimer = new QTimer(this);
        FTimer->setInterval(1000);
        connect(FTimer, &QTimer::timeout, this, [this] { ++FIdle; });
        FTimer->start();
    } else {
        delete FTimer;
        FTimer = nullptr;
        if (FMainForm)
            FMainForm->removeEventFilter(this);
        FIdle = 0;
        FDockPos = dpNone;
        FIsHide = false;
    }
}

void TZnHideForm::setAlwaysTop(bool value)
{
    if (value == FAlwaysTop)
        return;
    FAlwaysTop = value;
    if (!FMainForm)
        return;
    // Read first, because setWindowFlags hides the window and it has to be shown again below.
    const bool visible = FMainForm->isVisible();
    // A tool window stays out of the task bar, like a window without the application's task bar button.
    Qt::WindowFlags flags = FMainForm->windowFlags() & ~Qt::WindowType_Mask;
    if (value)
        flags |= Qt::Tool | Qt::WindowStaysOnTopHint;
    else
        flags = (flags | Qt::Window) & ~Qt::WindowStaysOnTopHint;
    FMainForm->setAttribute(Qt::WA_ShowWithoutActivating, value);
    FMainForm->setWindowFlags(flags);
    if (visible)
        FMainForm->show();
}

QRect TZnHideForm::screenRect() const
{
    QScreen* screen = FMainForm ? FMainForm->screen() : nullptr;
    return screen ? screen->geometry() : QRect();
}

QRect TZnHideForm::snap(const QRect& r, const QRect& last) const
{
    const QRect screen = screenRect();
    // Left plus width, because QRect::right() is one pixel less than the real edge.
    const int right = r.left() + r.width();
    const int screenRight = screen.left() + screen.width();
    QRect s = r;
    // An edge pulls only when the form did not move away from it, so a docked form can be dragged
    // off. With a ValidSpace of 10 on a screen whose top is 0, a form going from 20 to 7 lands on
    // 0, but one going from 0 to 3 stays at 3. Top is tested first and wins in a corner.
    if (r.top() - screen.top() < FValidSpace && r.top() <= last.top())
        s.moveTop(screen.top());
    else if (r.left() - screen.left() < FValidSpace && r.left() <= last.left())
        s.moveLeft(screen.left());
    else if (screenRight - right < FValidSpace && r.left() >= last.left())
        s.moveLeft(screenRight - r.width());
    return s;
}

TZnHideForm::TDockPos TZnHideForm::dockPosOf(const QRect& r) const
{
    const QRect screen = screenRect();
    // Exact equality is enough because formMoved passes a frame that was already snapped.
    if (r.top() == screen.top())
        return dpTop;
    if (r.left() == screen.left())
        return dpLeft;
    if (r.left() + r.width() == screen.left() + screen.width())
        return dpRight;
    return dpNone;
}

bool TZnHideForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FMainForm && FAutoDock) {
        switch (event->type()) {
        case QEvent::Move:
            formMoved();
            break;
        case QEvent::Leave:
            mouseLeft();
            break;
        case QEvent::Enter:
            mouseEntered();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TZnHideForm::moveForm(const QPoint& topLeft)
{
    // Stored before the move, since the Move event can reach formMoved before move() returns.
    m_ownMove = topLeft;
    m_hasOwnMove = true;
    FMainForm->move(topLeft);
}

void TZnHideForm::formMoved()
{
    const QRect r = FMainForm->frameGeometry();
    if (m_hasOwnMove && r.topLeft() == m_ownMove) {
        // The slide or the snap of our own: not a move by the user.
        m_hasOwnMove = false;
        // A hidden position is not stored, so FFormRect keeps the last frame on screen.
        if (!FIsHide)
            FFormRect = r;
        return;
    }
    if (FIsHide)
        return;
    const QRect snapped = snap(r, FFormRect);
    FDockPos = dockPosOf(snapped);
    FFormRect = snapped;
    if (snapped.topLeft() != r.topLeft())
        moveForm(snapped.topLeft());
    if (FDockPos != dpNone)
        emit DockEvent(FDockPos);
}

void TZnHideForm::mouseLeft()
{
    // Leave also comes when the pointer passes to the title bar, which still lies within the
    // frame.
    if (FDockPos == dpNone || FIsHide || FMainForm->frameGeometry().contains(QCursor::pos()))
        return;
    // Set before the handler or the slide moves the form, so that formMoved does not snap or
    // re-dock it.
    FIsHide = true;
    // A connected handler replaces the built-in slide.
    if (isSignalConnected(QMetaMethod::fromSignal(&TZnHideForm::OnHideForm))) {
        emit OnHideForm(FDockPos);
        return;
    }
    const QRect frame = FMainForm->frameGeometry();
    const QRect screen = screenRect();
    switch (FDockPos) {
    case dpTop:
        // A form 400 high with an EdgeSpace of 3 goes to 397 above the screen top, leaving its
        // last 3 rows in view.
        moveForm(QPoint(frame.left(), screen.top() + FEdgeSpace - frame.height()));
        break;
    case dpLeft:
        moveForm(QPoint(screen.left() + FEdgeSpace - frame.width(), frame.top()));
        break;
    case dpRight:
        moveForm(QPoint(screen.left() + screen.width() - FEdgeSpace, frame.top()));
        break;
    case dpNone:
        break;
    }
}

void TZnHideForm::mouseEntered()
{
    if (!FIsHide)
        return;
    FIsHide = false;
    if (isSignalConnected(QMetaMethod::fromSignal(&TZnHideForm::OnShowForm))) {
        emit OnShowForm(FDockPos);
        return;
    }
    const QRect frame = FMainForm->frameGeometry();
    const QRect screen = screenRect();
    switch (FDockPos) {
    case dpTop:
        moveForm(QPoint(frame.left(), screen.top()));
        break;
    case dpLeft:
        moveForm(QPoint(screen.left(), frame.top()));
        break;
    case dpRight:
        moveForm(QPoint(screen.left() + screen.width() - frame.width(), frame.top()));
        break;
    case dpNone:
        break;
    }
}
