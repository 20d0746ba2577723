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
