#pragma once

#include <QByteArray>

#include <optional>

/**
 * Qt formats some texts with the system locale instead of the program's default one: the sizes and dates of its
 * file dialog. This makes Qt's system locale Chinese whatever the desktop's, while the C library and the programs
 * started later keep the user's own settings.
 *
 * Made before the application object, `settle()` right after it: Qt reads the system locale while the
 * application object is built, from the environment.
 */
class ChineseSystemLocale
{
public:
    ChineseSystemLocale();
    ~ChineseSystemLocale();
    ChineseSystemLocale(const ChineseSystemLocale&) = delete;
    ChineseSystemLocale& operator=(const ChineseSystemLocale&) = delete;

    /// Once the application object is there: Qt has its system locale; the environment is the user's again.
    void settle();

private:
    std::optional<QByteArray> m_all;
    std::optional<QByteArray> m_language;
    bool m_settled = false;
};
