#pragma once

#include <QLineEdit>
#include <QVariant>

class QRegularExpressionValidator;

/**
 * A number box that may be empty: it takes digits, one point and a leading minus, shows its value with a fixed
 * number of decimals once the user leaves it, and answers null when empty.
 */
class NumberEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit NumberEdit(QWidget* parent = nullptr);

    /// Decimals of the shown value (its display format "0.00" has 2).
    void setDecimals(int decimals);
    int decimals() const { return m_decimals; }
    /// A money box: two decimals, and no more can be typed or pasted, so that the amount shown is the one stored.
    void setMoney();

    /// The value as a double, or null when the box is empty or holds no number.
    QVariant value() const;
    /// 0 when empty.
    double number() const { return value().toDouble(); }
    /// Shows a value with the box's decimals; null empties the box.
    void setValue(const QVariant& value);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void reformat();

    int m_decimals = 2;
    QRegularExpressionValidator* m_validator = nullptr;
};
