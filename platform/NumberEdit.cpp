#include "platform/NumberEdit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

NumberEdit::NumberEdit(QWidget* parent)
    : QLineEdit(parent)
{
    m_validator = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d*\\.?\\d*")), this);
    setValidator(m_validator);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void NumberEdit::setDecimals(int decimals)
{
    m_decimals = decimals;
    reformat();
}

void NumberEdit::setMoney()
{
    m_validator->setRegularExpression(QRegularExpression(QStringLiteral("-?\\d*\\.?\\d{0,2}")));
    setDecimals(2);
}

QVariant NumberEdit::value() const
{
    bool ok = false;
    const double v = text().trimmed().toDouble(&ok);
    return ok ? QVariant(v) : QVariant();
}

void NumberEdit::setValue(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        setText(QString());
    else
        setText(QString::number(value.toDouble(), 'f', m_decimals));
}

void NumberEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    reformat();
}

void NumberEdit::reformat()
{
    const QVariant v = value();
    if (v.isNull())
        return;
    // Only the look changes: the value keeps the digits typed beyond the shown decimals until it is set again, and a
    // box the user typed into still counts as modified (Enter leaves the box before it says its editing finished).
    const QString shown = QString::number(v.toDouble(), 'f', m_decimals);
    if (shown.toDouble() == v.toDouble() && shown != text()) {
        const bool modified = isModified();
        setText(shown);
        setModified(modified);
    }
}
