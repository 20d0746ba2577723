#include "shop/EntryKeys.h"

#include "platform/DateTimeBox.h"
#include "shop/logic/EntryLines.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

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
    m_pause->setInterval(101);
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
    // A key seen once already: travelling on to the parents when ignored, or handed on by a view to the cell editor
    // it opens. The mark is cleared once the key is done, as a later key may reuse the address.
    if (event == m_lastKeyEvent)
        return false;
    m_lastKeyEvent = event;
    QMetaObject::invokeMethod(
        m_window, [this] { m_lastKeyEvent = nullptr; }, Qt::QueuedConnection);
    return handleKey(widget, static_cast<QKeyEvent*>(event));
}

bool EntryKeys::handleKey(QWidget* receiver, QKeyEvent* key)
{
    const bool inGrid = receiver == m_view || m_view->isAncestorOf(receiver);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool saved = m_host.entrySaved();
    const QString text = key->text();
    if (!saved && !m_keysOff && !text.isEmpty() && !m_host.isRemarkTarget(receiver)) {
        // Two characters or more: all of them were held back (the first one taken out of the control again).
        const QString held = m_scanner.burst.text().size() >= 2 ? m_scanner.burst.text() : QString();
        switch (m_scanner.burst.feed(text.front(), m_scanner.now())) {
        case KeyBurst::Step::Cleared:
        case KeyBurst::Step::Started:
            // No Enter ended the burst: it was typing. Its characters first, then this one.
            if (!held.isEmpty())
                giveBack(held);
            break;
        case KeyBurst::Step::Ended:
            m_pause->stop();
            QMetaObject::invokeMethod(
                m_window, [this] { m_host.scanEnded(); }, Qt::QueuedConnection);
            return true;
        case KeyBurst::Step::Ignored:
            return true;
        case KeyBurst::Step::Appended:
            // The burst's first character went into the control as typed: a backspace takes it out again.
            if (m_scanner.burst.text().size() == 2) {
                QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
                m_sendingKey = true;
                QCoreApplication::sendEvent(receiver, &backspace);
                m_sendingKey = false;
            }
            m_scanner.target = receiver;
            m_pause->start();
            return true;
        }
    }
    if (inGrid && !saved) {
        if (enter) {
            // The cell editor writes its text first; then the next cell.
            QMetaObject::invokeMethod(
                m_window, [this] { gridEnter(); }, Qt::QueuedConnection);
            return false;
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

void EntryKeys::giveBack(const QString& characters)
{
    m_pause->stop();
    QWidget* target = m_scanner.target;
    m_scanner.target = nullptr;
    if (!target || target->window() != m_window)
        return;
    m_sendingKey = true;
    for (const QChar c : characters) {
        // Printable ASCII has the key code of its upper-case character.
        const int code = c.toUpper().unicode();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(target, &release);
    }
    m_sendingKey = false;
}

void EntryKeys::pauseEnded()
{
    if (m_scanner.burst.text().size() < 2)
        return;
    if (m_scanner.burst.isFresh(m_scanner.now())) {
        m_pause->start();
        return;
    }
    giveBack(m_scanner.burst.take());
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
