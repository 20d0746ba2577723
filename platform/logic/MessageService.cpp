/*
 * Routes message boxes through one replaceable service. The Msg helpers end in box(), which asks
 * instance() for the service at each call, so a later install() takes effect at once; while none
 * is installed, a console service answers.
 */
#include "platform/logic/MessageService.h"

#include "platform/logic/AppInfo.h"

#include <QDebug>

namespace {

/** Used where no window library is linked (tools): prints the text and declines. */
class ConsoleMessages : public MessageService
{
public:
    // Does not wait for an answer: where there is a choice it gives the declining button, so an
    // unattended YesNo question comes back as mrNo and nothing is confirmed.
    int show(const QString& caption, const QString& text, MsgIcon, MsgButtons buttons) override
    {
        qWarning().noquote() << caption << ":" << text;
        switch (buttons) {
        case MsgButtons::Ok:
            return mrOk;
        case MsgButtons::OkCancel:
            return mrCancel;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel:
        case MsgButtons::YesNoDefaultNo:
            return mrNo;
        }
        return mrCancel;
    }
};

ConsoleMessages g_console;
MessageService* g_service = nullptr;

} // namespace

MessageService::~MessageService() = default;

MessageService* MessageService::instance()
{
    return g_service ? g_service : &g_console;
}

// Only the pointer is kept, without ownership: the caller keeps the service alive while it is
// installed, and can pass the returned one back to restore it (null restores the console).
MessageService* MessageService::install(MessageService* service)
{
    MessageService* previous = g_service;
    g_service = service;
    return previous;
}

namespace Msg {

QString hint()
{
    return QStringLiteral("提示");
}

QString alarm()
{
    return QStringLiteral("警告");
}

int box(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& caption)
{
    return MessageService::instance()->show(caption, text, icon, buttons);
}

void info(const QString& text, const QString& caption)
{
    box(text, MsgIcon::Information, MsgButtons::Ok, caption);
}

void warning(const QString& text, const QString& caption)
{
    box(text, MsgIcon::Warning, MsgButtons::Ok, caption);
}

void error(const QString& text, const QString& caption)
{
    box(text, MsgIcon::Error, MsgButtons::Ok, caption);
}

// Anything but mrYes counts as no, a cancelled box included.
bool question(const QString& text, const QString& caption)
{
    return box(text, MsgIcon::Question, MsgButtons::YesNo, caption) == mrYes;
}

bool questionDefaultNo(const QString& text, const QString& caption)
{
    return box(text, MsgIcon::Question, MsgButtons::YesNoDefaultNo, caption) == mrYes;
}

void plain(const QString& text)
{
    box(text, MsgIcon::None, MsgButtons::Ok, AppInfo::title());
}

} // namespace Msg
