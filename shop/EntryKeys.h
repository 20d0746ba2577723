#pragma once

#include "platform/logic/KeyBurst.h"

#include <QList>

#include <functional>

class DateTimeBox;
class QAbstractItemModel;
class QEvent;
class QKeyEvent;
class QObject;
class QTableView;
class QWidget;

/** The scanner burst of one kind of entry window: one for the whole program, as the windows come and go. */
struct EntryScanner
{
    KeyBurst burst {KeyBurst::Rules {100, 31}};
    /// The clock of the key gaps in milliseconds (a monotonic timer unless set).
    std::function<qint64()> clock;

    qint64 now() const;
};

/**
 * The key preview of an entry window with a line grid (sale, purchase): a scanner typing like a keyboard, Enter
 * moving on to the next field or cell, Down past the last line. The window installs itself as the application's
 * event filter and hands each event here; what differs between the windows comes in as `Hooks`.
 */
class EntryKeys
{
public:
    struct Hooks
    {
        /// A saved entry takes no scanner and no grid keys.
        std::function<bool()> saved;
        /// Free-text controls where a fast typist is not a scanner.
        std::function<bool(QWidget*)> isRemarkTarget;
        /// A complete burst: the window takes it from the scanner (queued).
        std::function<void()> burstEnded;
        /// Enter in the grid, after the cell editor has written its text (queued).
        std::function<void()> gridEnter;
        /// Down on the last line.
        std::function<void()> gridDown;
        /// Enter in a field.
        std::function<void()> focusNext;
    };

    /// `window` is the entry window, also the context of the queued calls; `lines` is the model `view` shows.
    EntryKeys(QWidget* window, QTableView* view, const QAbstractItemModel* lines, QList<DateTimeBox*> dateBoxes,
        EntryScanner& scanner, Hooks hooks);
    EntryKeys(const EntryKeys&) = delete;
    EntryKeys& operator=(const EntryKeys&) = delete;

    /// Whether the window takes `event` for itself; false hands it on.
    bool filter(QObject* watched, QEvent* event);

private:
    bool handleKey(QWidget* receiver, QKeyEvent* key);

    QWidget* m_window;
    QTableView* m_view;
    const QAbstractItemModel* m_lines;
    QList<DateTimeBox*> m_dateBoxes;
    EntryScanner& m_scanner;
    Hooks m_hooks;
    // The date boxes switch the window's own keys off while they have the focus.
    bool m_keysOff = false;
    bool m_sendingKey = false;
    const QEvent* m_lastKeyEvent = nullptr;
};
