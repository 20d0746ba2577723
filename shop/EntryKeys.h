#pragma once

#include "platform/logic/KeyBurst.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class DateTimeBox;
class EntryLinesModel;
class QEvent;
class QKeyEvent;
class QObject;
class QTableView;
class QTimer;

/** The scanner burst of one kind of entry window: one for the whole program, as the windows come and go. */
struct EntryScanner
{
    KeyBurst burst {KeyBurst::Rules {100, 30}};
    /// The clock of the key gaps in milliseconds (a monotonic timer unless set).
    std::function<qint64()> clock;
    /// The control whose keys the burst holds back.
    QPointer<QWidget> target;

    qint64 now() const;
};

/**
 * The key preview of an entry window with a line grid (sale, purchase): a scanner typing like a keyboard, Enter
 * moving on to the next field or cell, Down past the last line. The window installs itself as the application's
 * event filter and hands each event here; what differs between the windows it answers as the `Host`.
 *
 * Keys that come fast are held back as a burst; a burst that a pause or a character of no scanner ends instead of
 * Enter was typed by a person whose keys came late (a busy machine): its characters go back to the control that
 * had the focus, in their order.
 */
class EntryKeys
{
public:
    /** What the entry window answers and does for its keys. */
    class Host
    {
    public:
        /// A saved entry takes no scanner and no grid keys.
        virtual bool entrySaved() const = 0;
        /// Free-text controls where a fast typist is not a scanner.
        virtual bool isRemarkTarget(QWidget* receiver) const = 0;
        /// A complete burst: the window takes it from the scanner (queued).
        virtual void scanEnded() = 0;
        /// Makes a cell of the grid current.
        virtual void goToCell(int row, int column) = 0;
        /// Enter in a field.
        virtual void focusNext() = 0;

    protected:
        ~Host() = default;
    };

    /// `window` is the entry window, also the context of the queued calls; `lines` is the model `view` shows.
    EntryKeys(QWidget* window, Host& host, QTableView* view, EntryLinesModel* lines, QList<DateTimeBox*> dateBoxes,
        EntryScanner& scanner);
    EntryKeys(const EntryKeys&) = delete;
    EntryKeys& operator=(const EntryKeys&) = delete;

    /// Whether the window takes `event` for itself; false hands it on.
    bool filter(QObject* watched, QEvent* event);

private:
    bool handleKey(QWidget* receiver, QKeyEvent* key);
    /// Enter in the grid, after the cell editor has written its text: the next cell, past the last one the next
    /// line's goods number, past the last line a new line.
    void gridEnter();
    /// Down on the last line: a new line when that one has goods.
    void gridDown();
    /// A burst that is no scan: its characters, held back, go to the control they were typed into.
    void giveBack(const QString& characters);
    /// The pause after the last key of a burst: over the burst's gap, the burst is given back.
    void pauseEnded();

    QWidget* m_window;
    Host& m_host;
    QTableView* m_view;
    EntryLinesModel* m_lines;
    QList<DateTimeBox*> m_dateBoxes;
    EntryScanner& m_scanner;
    QTimer* m_pause;
    // The date boxes switch the window's own keys off while they have the focus.
    bool m_keysOff = false;
    bool m_sendingKey = false;
    const QEvent* m_lastKeyEvent = nullptr;
};
