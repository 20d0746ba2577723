#pragma once

#include "platform/FormBase.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

/**
 * Editor of one pick-list file as plain lines in a memo; saves when every line fits the limit.
 * Closes with OK when a save succeeded while it was open.
 */
class PickListEditor : public FormBase
{
    Q_OBJECT
public:
    ~PickListEditor() override;

    /// Remembers the list file and loads its lines when it exists; clears the changed mark.
    void setFileName(const QString& sFileName);
    QString fileName() const { return m_fileName; }

    /// The "保存(&S)" command; true when the file was written.
    bool save();
    bool isChanged() const { return m_changed; }
    int maxChars() const { return m_maxChars; }

    /// Fills a combo box's list with the entries of a list file; the typed text stays.
    static void loadItems(QComboBox* combo, const QString& path);
    /// Adds the text typed in a combo box to its list when the list lacks it (the list sorted when asked) and
    /// writes the list to the file; false with the error text when the file cannot be written.
    static bool keepTypedEntry(QComboBox* combo, const QString& path, bool sorted, QString* error = nullptr);

protected:
    PickListEditor(int maxChars, const QString& saveError, QWidget* owner);

    int closeResult() const override { return m_result; }
    void showEvent(QShowEvent* event) override;

private:
    int m_maxChars;
    QString m_saveError;
    QString m_fileName;
    int m_result = mrCancel;
    bool m_changed = false;
    bool m_loading = false;

    QPlainTextEdit* mmList = nullptr;
    QPushButton* BB_Save = nullptr;
    QPushButton* BB_Close = nullptr;
};
