#pragma once

#include <QLocale>
#include <QTranslator>

#include <memory>

/**
 * Qt's own texts in Chinese while it lives: the buttons of standard dialogs, the file and print dialogs and
 * the input boxes from Qt's translations (Debian's qt6-translations-l10n), and Chinese as the default locale
 * of Qt's widgets (month and day names of the calendars).
 */
class QtChinese
{
public:
    QtChinese();
    ~QtChinese();
    QtChinese(const QtChinese&) = delete;
    QtChinese& operator=(const QtChinese&) = delete;

    /// False when Qt's translations are not installed.
    bool loaded() const { return m_loaded; }

private:
    QTranslator m_translator;
    std::unique_ptr<QTranslator> m_moved;
    QLocale m_previousLocale;
    bool m_loaded = false;
};
