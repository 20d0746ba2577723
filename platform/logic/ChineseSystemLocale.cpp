#include "platform/logic/ChineseSystemLocale.h"

#include <QLocale>

#include <clocale>

namespace {

std::optional<QByteArray> variable(const char* name)
{
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

void restore(const char* name, const std::optional<QByteArray>& value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

} // namespace

ChineseSystemLocale::ChineseSystemLocale()
    : m_all(variable("LC_ALL"))
    , m_language(variable("LANGUAGE"))
{
    // The C library takes the user's locale first: the application object sets it again from the environment,
    // and a Chinese locale the system lacks then leaves this one in place.
    std::setlocale(LC_ALL, "");
    qputenv("LC_ALL", "zh_CN.UTF-8");
    // A language list would overrule it in Qt's eyes.
    qunsetenv("LANGUAGE");
}

ChineseSystemLocale::~ChineseSystemLocale()
{
    settle();
}

void ChineseSystemLocale::settle()
{
    if (m_settled)
        return;
    m_settled = true;
    // Read now, while the environment still says Chinese; Qt keeps it.
    (void)QLocale::system();
    restore("LC_ALL", m_all);
    restore("LANGUAGE", m_language);
    std::setlocale(LC_ALL, "");
}
