/*
 * Runs two checks in order, so a blank text never reaches the parts question. Blankness is judged
 * on a trimmed copy, while the parts check sees the text with its spaces.
 */
#include "messaging/ComposeText.h"

#include "messaging/logic/SmsCompose.h"
#include "platform/logic/MessageService.h"

#include <QPlainTextEdit>

bool textReadyToQueue(QPlainTextEdit* box)
{
    const QString text = box->toPlainText();
    if (text.trimmed().isEmpty()) {
        Msg::warning(SmsCompose::emptyTextWarning());
        box->setFocus();
        return false;
    }
    if (SmsCompose::goesInParts(text) && !Msg::question(SmsCompose::partsQuestion(text))) {
        box->setFocus();
        return false;
    }
    return true;
}
