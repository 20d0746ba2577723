#pragma once

#include <QDateTime>
#include <QWidget>

class QLineEdit;
class QToolButton;

/**
 * A date box, or a date-and-time box, that may be empty: the text as typed (the user's short date format, then the
 * time), a calendar to pick the day from, and an invalid value while the text is empty or no date.
 */
class DateTimeBox : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { Date, DateTime };
    explicit DateTimeBox(QWidget* parent = nullptr, Mode mode = Mode::DateTime);
    ~DateTimeBox() override;

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    /// The value of the text; invalid when it is empty or not a date.
    QDateTime dateTime() const;
    /// Shows a value (one without a date empties the box); no edited signal.
    void setDateTime(const QDateTime& value);
    QString text() const;
    /// How a value is written in the box.
    QString format(const QDateTime& value) const;

    QLineEdit* lineEdit() const { return m_edit; }

    /// The days the drop-down calendar offers; a typed date outside them is for the window to refuse.
    void setDateRange(const QDate& minimum, const QDate& maximum);
    bool isInRange(const QDate& date) const;

signals:
    /// The user changed the value: typed text finished (Enter, or the focus left the box) or a day picked; once
    /// for each new value.
    void edited();

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitWidth();
    void pickDay();
    void textFinished();

    Mode m_mode;
    QLineEdit* m_edit;
    QToolButton* m_pick;
    QString m_committed; // the text as last set or finished
    QDate m_minimum;
    QDate m_maximum;
};
