#pragma once

#include <QString>

/** Modal results, numbered as the windows and boxes of the program report them. */
enum ModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgButtons {
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel,
    YesNoDefaultNo, // Yes and No with No taking Enter: questions whose Yes destroys much
};

/**
 * The one way the program shows a message box. The window library installs boxes on screen;
 * tests install a scripted service that answers and records what was shown.
 */
class MessageService
{
public:
    virtual ~MessageService();

    /// Shows a box and answers with the button pressed (mrOk, mrCancel, mrYes, mrNo).
    virtual int show(const QString& caption, const QString& text, MsgIcon icon, MsgButtons buttons) = 0;

    static MessageService* instance();
    /// Makes `service` the one in use; returns the one it replaces. Null goes back to none.
    static MessageService* install(MessageService* service);
};

/** Short forms of the boxes the windows use; the caption is "提示" unless given. */
namespace Msg {

QString hint(); // "提示"
QString alarm(); // "警告"

int box(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& caption = hint());
void info(const QString& text, const QString& caption = hint());
void warning(const QString& text, const QString& caption = hint());
void error(const QString& text, const QString& caption = hint());
/// A Yes/No question with the question icon; true on Yes.
bool question(const QString& text, const QString& caption = hint());
/// The same with No as the default button.
bool questionDefaultNo(const QString& text, const QString& caption = hint());
/// A plain message under the application title, without icon.
void plain(const QString& text);

} // namespace Msg
