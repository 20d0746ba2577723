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
    /// The clock of keys that carry no time of their own, and of the pause after a burst, in milliseconds (a
    /// monotonic timer unless set).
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
 * Keys are timed by the moment the window system stamped them (the gaps the user's device made), not by when the
 * window gets round to them: a busy machine hands keys over late and several at once. Keys that come fast are held
 * back as a burst; a burst that a pause, a character of no scanner or another key ends instead of Enter was typed
 * by a person: its characters go back to the control that has the focus, in their order, before the key that ended
 * it.
 *
 * It also keeps the work that a cell's edit asks for (a lookup, a refused value to report) until the edit has
 * ended, as the model asks for it from inside the view's commit of the cell editor.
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
        /// A complete burst: the window takes the code (queued, after the key that ended it).
        virtual void scanEnded(const QString& code) = 0;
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

    /// Runs `work` once the cell edit that asked for it has ended (queued). While the window asks whether it may
    /// close the work waits, and once it closes the work is dropped.
    void afterEdit(std::function<void()> work);
    /// The window asks whether it may close (true), or stays open after all (false: the waiting work runs).
    void setClosing(bool closing);

private:
    /// Whether this is the delivery of a key to the widget it was typed into: not the same key travelling on to
    /// the parents, nor handed on by the view to the cell editor it opens.
    bool firstDelivery(QWidget* receiver, const QKeyEvent* key);
    bool handleKey(QWidget* receiver, QKeyEvent* key);
    /// The time of a key: the window system's stamp, or the scanner's clock for keys without one.
    qint64 keyTime(const QKeyEvent* key) const;
    /// Enter in the grid, after the cell editor has written its text: the next cell, past the last one the next
    /// line's goods number, past the last line a new line.
    void gridEnter();
    /// Down on the last line: a new line when that one has goods.
    void gridDown();
    /// The characters held back by a burst that is no scan go to the control they were typed into.
    void giveBackHeld();
    /// The same with the characters the burst held before the key that ended it; answers the control the last one
    /// went to.
    QWidget* giveBack(const QString& characters);
    /// The pause ran out: the held characters are shown in their control, and the burst stays open. A key that the
    /// window system stamped within the gap still continues it, however late it reaches the window.
    void giveBackForNow();
    /// A key continues a burst whose characters the pause gave back: they are taken out of their control again.
    void takeBackGiven();
    /// Where a held character goes: the control with the focus when it is the one the burst was typed into (or its
    /// cell editor), else that control.
    QWidget* giveBackTarget() const;
    /// The pause after the last key of a burst: a burst no key followed within the gap is given back.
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
    // The burst holds characters back (two or more, the first taken out of the control again).
    bool m_holding = false;
    // When the last held key reached the window, on the scanner's clock.
    qint64 m_lastHeldAt = 0;
    // The characters of the open burst that the pause gave back: where they went, how many, and the control the
    // burst was typed into.
    struct GivenBack
    {
        QPointer<QWidget> to;
        QPointer<QWidget> typedInto;
        int count = 0;
    } m_givenBack;
    // The key last delivered to the view itself, which the view may hand on to a cell editor it opens.
    struct SeenKey
    {
        const QKeyEvent* event = nullptr;
        int key = 0;
        QString text;
        quint64 timestamp = 0;
    } m_viewKey;
    bool m_closing = false;
    QList<std::function<void()>> m_waiting;
};
