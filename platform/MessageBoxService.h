#pragma once

#include "platform/logic/MessageService.h"

/** Message boxes on screen, with Chinese button texts. */
class MessageBoxService : public MessageService
{
public:
    int show(const QString& caption, const QString& text, MsgIcon icon, MsgButtons buttons) override;

    /// Installs the one on-screen service of the program.
    static void installOnScreen();
    /// The text as shown: CR, LF and their pairs become line breaks.
    static QString displayText(const QString& text);
};
