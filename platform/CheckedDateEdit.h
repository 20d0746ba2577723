#pragma once

#include <QDate>
#include <QWidget>

class QCheckBox;
class QDateEdit;

/** A date edit with a check box in front: the date counts only while the box is ticked. */
class CheckedDateEdit : public QWidget
{
    Q_OBJECT
public:
    explicit CheckedDateEdit(QWidget* parent = nullptr);

    bool isChecked() const;
    void setChecked(bool checked);
    QDate date() const;
    void setDate(const QDate& date);

    QCheckBox* checkBox() const { return m_check; }
    QDateEdit* dateEdit() const { return m_edit; }

private:
    QCheckBox* m_check;
    QDateEdit* m_edit;
};
