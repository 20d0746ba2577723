#pragma once

#include "platform/FormBase.h"

#include <QPointer>

class DbTreeView;
class QComboBox;
class QFontComboBox;
class QMimeData;
class QPlainTextEdit;
class QToolButton;
class TColorPopupMenu;
class TZnHideForm;

/**
 * "网络交流辅助工具": prepared chat texts in a tree of folders, one text per folder, copied or dragged as plain
 * text into another program's window. Stays on top, docks at a screen edge, keeps its place and font. A text is
 * stored for the folder it was typed in, before any other folder is shown and when the window closes.
 */
class TFQuickChat : public FormBase
{
    Q_OBJECT
public:
    explicit TFQuickChat(QWidget* owner = nullptr);
    ~TFQuickChat() override;

    // Commands of the toolbar and the tree's pop-up menu.
    void addSiblingClick();
    void addChildClick();
    void renameClick();
    void deleteClick();
    /// "复制": the text onto the clipboard.
    void copyClick();

    /// The drag's payload: the text shown, as plain text.
    QMimeData* dragData() const;
    /// Drags the text shown out of the window (copy only); answers what the target did.
    Qt::DropAction startTextDrag();

    /// The folder whose text the box shows (0: none).
    int shownFolder() const { return m_loadedFolder; }
    DbTreeView* tree() const { return tvChat; }
    QPlainTextEdit* textBox() const { return memChat; }
    TZnHideForm* docking() const { return m_dock; }
    TColorPopupMenu* colorMenu() const { return m_colors; }

signals:
    /// A drag of the text ended.
    void textDragged(const QString& text, Qt::DropAction action);

protected:
    bool canClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void applySetup();
    void folderChanged();
    /// Stores the text for the folder it was shown for when it changed; false (and a message) on failure.
    bool storeText();
    void applyFont();
    void setupWritten(const QString& column, const QVariant& value);
    void showHint(const QString& text);

    DbTreeView* tvChat = nullptr;
    QPlainTextEdit* memChat = nullptr;
    QFontComboBox* cbbFontName = nullptr;
    QComboBox* cbbFontSize = nullptr;
    QToolButton* btnBold = nullptr;
    QToolButton* btnItalic = nullptr;
    QToolButton* btnUnderline = nullptr;
    QToolButton* btnColor = nullptr;
    TColorPopupMenu* m_colors = nullptr;
    TZnHideForm* m_dock = nullptr;
    QColor m_fontColor;
    int m_loadedFolder = 0;
    QString m_loadedText;
    bool m_loading = false;
};

extern QPointer<TFQuickChat> FQuickChat;
