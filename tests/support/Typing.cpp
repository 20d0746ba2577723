#include "tests/support/Typing.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWindow>
#include <QtTest>

#include <optional>

void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(widget, Qt::Key_Return);
        } else if (c.unicode() < 128) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(c);
            QApplication::sendEvent(widget, &commit);
        }
    }
}

void typeBatch(QWidget* window, const QString& text, int gapMs, quint64* stampMs, KeyBatch how)
{
    struct Key
    {
        QEvent::Type type;
        int code;
        QString text;
        quint64 stamp;
    };
    QList<Key> keys;
    for (const QChar c : text) {
        *stampMs += quint64(gapMs);
        // Printable ASCII has the key code of its upper-case character; a line feed comes as X gives the key that
        // makes one, with its own code.
        const bool enter = c == QLatin1Char('\r');
        const int code = enter ? int(Qt::Key_Return) : int(c.toUpper().unicode());
        const QString typed = QString(c);
        keys << Key {QEvent::KeyPress, code, typed, *stampMs} << Key {QEvent::KeyRelease, code, typed, *stampMs};
    }
    QWindow* handle = window->windowHandle();
    if (how == KeyBatch::Posted) {
        for (const Key& k : std::as_const(keys)) {
            auto* event = new QKeyEvent(k.type, k.code, Qt::NoModifier, k.text);
            event->setTimestamp(k.stamp);
            QCoreApplication::postEvent(handle, event);
        }
    } else {
        QMetaObject::invokeMethod(
            handle,
            [handle, keys] {
                std::optional<QKeyEvent> event;
                for (const Key& k : keys) {
                    event.emplace(k.type, k.code, Qt::NoModifier, k.text);
                    event->setTimestamp(k.stamp);
                    QCoreApplication::sendEvent(handle, &*event);
                }
            },
            Qt::QueuedConnection);
    }
    QCoreApplication::processEvents();
}
