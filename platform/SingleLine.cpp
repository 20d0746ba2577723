#include "platform/SingleLine.h"

#include <QComboBox>
#include <QLineEdit>

QString SingleLineValidator::clean(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // C0 controls (NUL, tab, line breaks), DEL and the C1 controls.
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            continue;
        clean += c;
    }
    return clean;
}

QValidator::State SingleLineValidator::validate(QString& input, int& pos) const
{
    const QString cleaned = clean(input);
    if (cleaned.size() != input.size()) {
        // The cursor keeps its place among the characters that stay.
        pos -= int(input.left(pos).size() - clean(input.left(pos)).size());
        input = cleaned;
    }
    return Acceptable;
}

namespace SingleLine {

void guard(QLineEdit* edit)
{
    edit->setValidator(new SingleLineValidator(edit));
}

void guard(QComboBox* combo)
{
    if (combo->isEditable())
        combo->setValidator(new SingleLineValidator(combo));
}

} // namespace SingleLine
