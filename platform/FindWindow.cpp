#include "platform/FindWindow.h"

#include <QApplication>
#include <QWidget>

#include <cstring>

QWidget* FindWindow(const char* className, const QString& caption)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (!w->isVisible() || std::strcmp(w->metaObject()->className(), className) != 0)
            continue;
        if (caption.isEmpty() || w->windowTitle() == caption)
            return w;
    }
    return nullptr;
}
