#include "tests/support/ScriptedMessages.h"

namespace {
const char* iconName(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None:
        return "none";
    case MsgIcon::Information:
        return "information";
    case MsgIcon::Warning:
        return "warning";
    case MsgIcon::Error:
        return "error";
    case MsgIcon::Question:
        return "question";
    }
    return "?";
}
} // namespace

ScriptedMessages::ScriptedMessages()
{
    m_previous = MessageService::install(this);
}

ScriptedMessages::~ScriptedMessages()
{
    MessageService::install(m_previous);
}

ScriptedMessages& ScriptedMessages::expect(MsgIcon icon, const QString& text, int answer)
{
    m_expected.append(Expected {icon, text, false, answer});
    return *this;
}

ScriptedMessages& ScriptedMessages::expectPrefix(MsgIcon icon, const QString& prefix, int answer)
{
    m_expected.append(Expected {icon, prefix, true, answer});
    return *this;
}

int ScriptedMessages::show(const QString& caption, const QString& text, MsgIcon icon, MsgButtons buttons)
{
    m_shown.append(Shown {caption, text, icon, buttons});
    if (m_expected.isEmpty()) {
        if (m_othersAllowed)
            return m_othersAnswer;
        m_problems << QStringLiteral("unexpected %1 box: %2").arg(QLatin1String(iconName(icon)), text);
        return buttons == MsgButtons::Ok ? mrOk : mrCancel;
    }
    const Expected next = m_expected.takeFirst();
    const bool textMatches = next.prefix ? text.startsWith(next.text) : text == next.text;
    if (!textMatches || next.icon != icon) {
        m_problems << QStringLiteral("expected %1 box \"%2\", got %3 box \"%4\"")
                          .arg(QLatin1String(iconName(next.icon)), next.text, QLatin1String(iconName(icon)), text);
    }
    return next.answer;
}

QStringList ScriptedMessages::texts() const
{
    QStringList all;
    for (const Shown& s : m_shown)
        all << s.text;
    return all;
}

bool ScriptedMessages::verify() const
{
    return m_problems.isEmpty() && m_expected.isEmpty();
}

QString ScriptedMessages::problems() const
{
    QStringList all = m_problems;
    for (const Expected& e : m_expected)
        all << QStringLiteral("expected %1 box never shown: \"%2\"").arg(QLatin1String(iconName(e.icon)), e.text);
    return all.join(QLatin1Char('\n'));
}

void ScriptedMessages::clear()
{
    m_expected.clear();
    m_shown.clear();
    m_problems.clear();
}
