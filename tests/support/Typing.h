#pragma once

#include <QString>
#include <QWidget>

/// A child widget by object name; a warning names a missing one, so a failed check says what was not found.
template<class T> T* child(QWidget* window, const char* name)
{
    T* w = window->findChild<T*>(QLatin1String(name));
    if (!w)
        qWarning("no child %s", name);
    return w;
}

/// Types text as a user does: Latin letters and Enter as keys, Chinese through the input method's commit.
void typeText(QWidget* widget, const QString& text);

/** How a batch of keys reaches the program. */
enum class KeyBatch {
    Posted, // each key an event of its own, all posted before one round of the event loop delivers them
    OneEvent, // one after the other from one event object, as the window system hands over a batch it received
};

/// Keys made `gapMs` apart by the user's device (a keyboard, a scanner), each stamped with its time counting on from
/// `*stampMs`, handed to `window` in one batch as a busy machine hands them over: each goes to whatever has the
/// keyboard when it comes. "\r" is the Enter key, "\n" the key that types a line feed.
void typeBatch(QWidget* window, const QString& text, int gapMs, quint64* stampMs, KeyBatch how);
