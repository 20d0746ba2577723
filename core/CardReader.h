#pragma once

#include "platform/logic/KeyBurst.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

/**
 * The card reader on the main window: readers type a member's number very fast and end with Enter. Keys that
 * reach the main window or one of its controls are fed, with the time the event carries, into a burst; a burst
 * ended by Enter (which no control then sees) of more than one character is handed on as a card number. Keys
 * typed by hand restart the burst with each key and are never handed on.
 */
class CardReader : public QObject
{
    Q_OBJECT
public:
    /// Watches the keys of `window`; `found` gets each number read.
    CardReader(QWidget* window, std::function<void(const QString& number)> found);
    ~CardReader() override;

    /// The clock of events that carry no time (milliseconds of a monotonic clock).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }
    const KeyBurst& burst() const { return m_burst; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    std::function<void(const QString&)> m_found;
    std::function<qint64()> m_clock;
    KeyBurst m_burst {KeyBurst::Rules {100, 30}};
};
