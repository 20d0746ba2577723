#pragma once

#include "followup/logic/Notebook.h"
#include "platform/FormBase.h"

#include <QPointer>

class DateTimeBox;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

/**
 * "编辑记事": one note of the notebook in its folder, with the display font of its text, which "NotesLog.ini"
 * keeps. Closes with OK when a save succeeded during the visit.
 */
class TFEditNotesDes : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditNotesDes(QWidget* owner = nullptr);
    ~TFEditNotesDes() override;

    /// The folder of a note to be added (the caller then clicks "新增(&A)").
    void setNotesType(int iTypeId);
    /// Opens a stored note and hides "新增(&A)"; false when there is none.
    bool EditState(const QString& userTableId);
    void BB_appendClick();
    /// "保存(&S)"; true when the note was written.
    bool BB_SaveClick();

    Notebook::Note noteFromFields() const;
    bool hasUnsavedChanges() const;

protected:
    bool canClose() override;
    int closeResult() const override { return m_closeResult; }
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyFont();
    void showNote(const Notebook::Note& note);

    QComboBox* cbbFolder = nullptr;
    DateTimeBox* dtNotesDate = nullptr;
    QLineEdit* edtSubject = nullptr;
    QPlainTextEdit* memNotes = nullptr;
    QFontComboBox* cbbFontName = nullptr;
    QComboBox* cbbFontSize = nullptr;
    QPushButton* BB_append = nullptr;
    QPushButton* BB_Save = nullptr;

    int m_folderId = -1;
    Notebook::Note m_note; // as stored, or as begun
    bool m_open = false;
    bool m_fontChanged = false;
    bool m_loading = false;
    int m_closeResult = mrCancel;
};

extern QPointer<TFEditNotesDes> FEditNotesDes;
