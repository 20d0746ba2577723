#pragma once

#include <QString>

class QWidget;

/// A shown top-level window of exactly this class with this caption, or null (an empty caption matches any).
QWidget* FindWindow(const char* className, const QString& caption = {});
