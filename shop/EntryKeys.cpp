#include "shop/EntryKeys.h"

#include "platform/DateTimeBox.h"
#include "shop/EntryLineDelegate.h"
#include "shop/logic/EntryLines.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <utility>

namespace {

// A key more than this after the previous one starts a new burst.
constexpr int kGapMs = 100;

bool isModifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

} // namespace

qint64 EntryScanner::now() const
{
    if (clock)
        return clock();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

EntryKeys::EntryKeys(QWidget* window, Host& host, QTableView* view, EntryLinesModel* lines,
    QList<DateTimeBox*> dateBoxes, EntryScanner& scanner)
    : m_window(window)
    , m_host(host)
    , m_view(view)
    , m_lines(lines)
    , m_dateBoxes(std::move(dateBoxes))
    , m_scanner(scanner)
    , m_pause(new QTimer(window))
{
    m_pause->setSingleShot(true);
    m_pause->setInterval(kGapMs + 1);
    QObject::connect(m_pause, &QTimer::timeout, window, [this] { pauseEnded(); });
}

bool EntryKeys::filter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    for (DateTimeBox* box : std::as_const(m_dateBoxes)) {
        if (watched != box->lineEdit())
            continue;
        if (event->type() == QEvent::FocusIn)
            m_keysOff = true;
        else if (event->type() == QEvent::FocusOut)
            m_keysOff = false;
    }
    if (event->type() != QEvent::KeyPress || m_sendingKey)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!firstDelivery(widget, key))
        return false;
    return handleKey(widget, key);
}

bool EntryKeys::firstDelivery(QWidget* receiver, const QKeyEvent* key)
{
    // The view opens a cell editor for a typed character and hands it the same key: not a key of its own. Keys
    // of a batch may share one event object, so the key's own values are compared as well.
    const bool inView = receiver != m_view && m_view->isAncestorOf(receiver);
    const SeenKey seen = std::exchange(m_viewKey, SeenKey {});
    if (inView && seen.event == key && seen.key == key->key() && seen.text == key->text()
        && seen.timestamp == key->timestamp())
        return false;
    // A key goes first to the widget with the keyboard, then on to its parents while they ignore it.
    QWidget* keyboard = QWidget::keyboardGrabber();
    if (!keyboard)
        keyboard = QApplication::focusWidget();
    if (keyboard ? receiver != keyboard : !receiver->isWindow())
        return false;
    if (receiver == m_view)
        m_viewKey = SeenKey {key, key->key(), key->text(), key->timestamp()};
    return true;
}

qint64 EntryKeys::keyTime(const QKeyEvent* key) const
{
    return key->timestamp() != 0 ? qint64(key->timestamp()) : m_scanner.now();
}

bool EntryKeys::handleKey(QWidget* receiver, QKeyEvent* key)
{
    const bool inGrid = receiver == m_view || m_view->isAncestorOf(receiver);
    const QString text = key->text();
    // A line feed on its own is Enter too (a scanner set to send one, a program typing "\n"); after a carriage
    // return it is nothing.
    const bool lineFeed = text == QLatin1String("\n");
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || lineFeed;
    const bool saved = m_host.entrySaved();
    if (!saved && !m_keysOff && !text.isEmpty() && !m_host.isRemarkTarget(receiver)) {
        // What the burst holds before this key changes it.
        const QString held = m_holding ? m_scanner.burst.text() : QString();
        const QChar typed = lineFeed && !m_scanner.burst.text().isEmpty() ? QLatin1Char('\r') : text.front();
        const bool continuesGiven = m_givenBack.count > 0;
        switch (m_scanner.burst.feed(typed, keyTime(key))) {
        case KeyBurst::Step::Cleared:
        case KeyBurst::Step::Started: {
            m_givenBack = {};
            // No Enter ended the burst: it was typing. Its characters first, then this one.
            giveBack(held);
            // A burst does not begin with Enter.
            if (enter)
                m_scanner.burst.clear();
            // The characters given back opened a cell editor: this key belongs there too.
            QWidget* focus = QApplication::focusWidget();
            if (!enter && focus != receiver && receiver == m_view && focus && m_view->isAncestorOf(focus)) {
                m_sendingKey = true;
                QCoreApplication::sendEvent(focus, key);
                m_sendingKey = false;
                return true;
            }
            break;
        }
        case KeyBurst::Step::Ended: {
            if (continuesGiven)
                takeBackGiven();
            m_pause->stop();
            m_holding = false;
            const QString code = m_scanner.burst.take();
            QMetaObject::invokeMethod(
                m_window, [this, code] { m_host.scanEnded(code); }, Qt::QueuedConnection);
            return true;
        }
        case KeyBurst::Step::Ignored:
            return true;
        case KeyBurst::Step::Appended:
            if (continuesGiven) {
                takeBackGiven();
                m_holding = true;
                m_lastHeldAt = m_scanner.now();
                m_pause->start();
                return true;
            }
            // A burst's first character after an emptied buffer goes into the control as typed.
            if (m_scanner.burst.text().size() < 2)
                break;
            // The burst's first character went into the control as typed: a backspace takes it out again.
            if (m_scanner.burst.text().size() == 2) {
                QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
                m_sendingKey = true;
                QCoreApplication::sendEvent(receiver, &backspace);
                m_sendingKey = false;
                m_scanner.target = receiver;
            }
            m_holding = true;
            m_lastHeldAt = m_scanner.now();
            m_pause->start();
            return true;
        }
    } else if (!isModifier(key->key())) {
        // Whatever comes after a held burst comes after its characters; after characters given back, the burst is
        // over.
        giveBackHeld();
        if (std::exchange(m_givenBack, {}).count > 0)
            m_scanner.burst.clear();
    }
    if (inGrid && !saved) {
        if (enter) {
            // An open cell editor writes its text and closes here, once, before the next cell: the delegate, left
            // the key, would commit it later, after the move had closed it already.
            auto* delegate = dynamic_cast<EntryLineDelegate*>(m_view->itemDelegate());
            if (delegate && delegate->commitOpenEditor()) {
                gridEnter();
                return true;
            }
            // No cell editor: the next cell once the view has had the key. A line feed is nothing to the view.
            QMetaObject::invokeMethod(
                m_window, [this] { gridEnter(); }, Qt::QueuedConnection);
            return lineFeed;
        }
        if (key->key() == Qt::Key_Down && receiver == m_view) {
            const QModelIndex current = m_view->currentIndex();
            if (current.isValid() && current.row() == m_lines->rowCount() - 1) {
                gridDown();
                return true;
            }
        }
    }
    if (enter && !inGrid && !qobject_cast<QPushButton*>(receiver) && !m_keysOff) {
        // Enter in a field moves on to the next one.
        m_host.focusNext();
        return true;
    }
    return false;
}

QWidget* EntryKeys::giveBackTarget() const
{
    QWidget* held = m_scanner.target;
    if (held && held->window() != m_window)
        held = nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != m_window)
        return held;
    const auto inGrid = [this](const QWidget* w) { return w == m_view || m_view->isAncestorOf(w); };
    // The grid with a cell editor opened or closed since is the same control.
    if (!held || focus == held || (inGrid(focus) && inGrid(held)))
        return focus;
    return held;
}

void EntryKeys::giveBackHeld()
{
    if (m_holding)
        giveBack(m_scanner.burst.take());
}

QWidget* EntryKeys::giveBack(const QString& characters)
{
    if (!m_holding)
        return nullptr;
    m_holding = false;
    m_pause->stop();
    m_sendingKey = true;
    QWidget* last = nullptr;
    for (const QChar c : characters) {
        // The first character may open a cell editor, which takes the others.
        QWidget* target = giveBackTarget();
        if (!target)
            break;
        last = target;
        // Printable ASCII has the key code of its upper-case character.
        const int code = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &release);
    }
    m_sendingKey = false;
    m_scanner.target = nullptr;
    return last;
}

void EntryKeys::giveBackForNow()
{
    if (!m_holding)
        return;
    const QString characters = m_scanner.burst.text();
    QPointer<QWidget> typedInto = m_scanner.target;
    QWidget* to = giveBack(characters);
    if (to)
        m_givenBack = GivenBack {to, typedInto, int(characters.size())};
}

void EntryKeys::takeBackGiven()
{
    const GivenBack given = std::exchange(m_givenBack, {});
    if (given.to && given.to->window() == m_window) {
        m_sendingKey = true;
        for (int i = 0; i < given.count; ++i) {
            QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QCoreApplication::sendEvent(given.to, &backspace);
        }
        m_sendingKey = false;
    }
    m_scanner.target = given.typedInto ? given.typedInto : given.to;
}

void EntryKeys::pauseEnded()
{
    if (!m_holding)
        return;
    const qint64 since = m_scanner.now() - m_lastHeldAt;
    if (since >= 0 && since <= kGapMs) {
        m_pause->start(int(kGapMs + 1 - since));
        return;
    }
    // Keys the window system has handed over already but not delivered yet go first: they may continue the burst.
    QTimer::singleShot(0, m_window, [this, heldAt = m_lastHeldAt] {
        if (m_holding && m_lastHeldAt == heldAt)
            giveBackForNow();
    });
}

void EntryKeys::afterEdit(std::function<void()> work)
{
    if (m_closing) {
        m_waiting.append(std::move(work));
        return;
    }
    QMetaObject::invokeMethod(
        m_window,
        [this, work = std::move(work)] {
            if (m_closing)
                m_waiting.append(work);
            else
                work();
        },
        Qt::QueuedConnection);
}

void EntryKeys::setClosing(bool closing)
{
    m_closing = closing;
    if (closing)
        return;
    const QList<std::function<void()>> waiting = std::exchange(m_waiting, {});
    for (const std::function<void()>& work : waiting)
        afterEdit(work);
}

void EntryKeys::gridEnter()
{
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        return;
    if (current.column() + 1 < m_lines->columnCount()) {
        m_host.goToCell(current.row(), current.column() + 1);
        return;
    }
    if (current.row() == m_lines->rowCount() - 1)
        m_host.goToCell(m_lines->appendLine(), EntryLinesModel::GoodsNoColumn);
    else
        m_host.goToCell(current.row() + 1, EntryLinesModel::GoodsNoColumn);
}

void EntryKeys::gridDown()
{
    const QModelIndex current = m_view->currentIndex();
    if (current.isValid() && current.row() == m_lines->rowCount() - 1 && m_lines->lineHasGoods(current.row()))
        m_host.goToCell(m_lines->appendLine(), EntryLinesModel::GoodsNoColumn);
}
