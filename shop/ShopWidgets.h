#pragma once

#include <QPushButton>
#include <QString>

/** Small pieces the shop's windows build their controls with. */
namespace ShopWidgets {

/// A push button with an object name that does not take Enter as its default.
inline QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace ShopWidgets
