#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace {

/** Texts that Qt 6 asks for under a new context while Debian's translation still files them under Qt 5's. */
class MovedContexts : public QTranslator
{
public:
    explicit MovedContexts(const QTranslator& base)
        : m_base(base)
    { }

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        // "Folder" and "Drive" of the file dialog's type column.
        if (qstrcmp(context, "QAbstractFileIconProvider") == 0)
            return m_base.translate("QFileDialog", sourceText, disambiguation, n);
        return {};
    }

private:
    const QTranslator& m_base;
};

} // namespace

QtChinese::QtChinese()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    m_loaded = m_translator.load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(&m_translator);
    if (m_loaded) {
        m_moved = std::make_unique<MovedContexts>(m_translator);
        QCoreApplication::installTranslator(m_moved.get());
    }
}

QtChinese::~QtChinese()
{
    if (m_moved)
        QCoreApplication::removeTranslator(m_moved.get());
    if (m_loaded)
        QCoreApplication::removeTranslator(&m_translator);
    QLocale::setDefault(m_previousLocale);
}
