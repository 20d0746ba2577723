#pragma once

#include <QValidator>

class QComboBox;
class QLineEdit;

/**
 * Single-line inputs take no control characters: a NUL, a tab or a line break pasted into one is dropped
 * before it reaches the field's value, a search or the database.
 */
class SingleLineValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override;

    /// The text without control characters.
    static QString clean(const QString& text);
};

namespace SingleLine {

/// Lets the input take only single-line text.
void guard(QLineEdit* edit);
void guard(QComboBox* combo);

/// The longest search text: well inside the length a LIKE pattern of SQLite may have (50,000 bytes).
inline constexpr int kSearchLength = 4000;

} // namespace SingleLine
