/*
 * Pairs a folder tree with one plain text box and lets the shown text leave the window by
 * clipboard or by drag. The constructor builds the controls, binds and loads the tree, then
 * restores font and place through applySetup. Typed text stays in the box until storeText writes
 * it; that method works from m_loadedFolder and m_loadedText, so it has to run before either of
 * them is replaced, as folderChanged and the folder commands do. Changes to font, size, style and
 * colour are stored one column at a time by setupWritten, which stays silent while the setup is
 * being loaded.
 */
#include "followup/QuickChat.h"

#include "core/logic/UnitDM.h"
#include "followup/logic/ChatPhrases.h"
#include "platform/ColorPopupMenu.h"
#include "platform/DbTreeView.h"
#include "platform/FontNames.h"
#include "platform/ZnHideForm.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDrag>
#include <QFocusEvent>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

QPointer<TFQuickChat> FQuickChat;

namespace {

// The connection is asked of the data module at each use, so DM_ADOConn has to exist before the
// window is made.
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

/** The folder tree: a drag out of it carries the text shown, never a folder. */
class ChatTree : public DbTreeView
{
public:
    ChatTree(TFQuickChat* window, QWidget* parent)
        : DbTreeView(parent)
        , m_window(window)
    { }

protected:
    // Replaces the item view's own drag of the selected items. The supported actions passed in are
    // ignored, because startTextDrag offers a copy and nothing else.
    void startDrag(Qt::DropActions) override { m_window->startTextDrag(); }

private:
    // Not owned: the tree is created as a child of this window and goes when the window does.
    TFQuickChat* m_window;
};

// The drag cursors: a page of text, with a plus for a copy, an arrow for a move, a bar where nothing is taken.
QPixmap dragCursor(Qt::DropAction action)
{
    // The page takes the upper left of the 32 by 32 canvas, up to x 20 and y 22, so that the sign
    // drawn from 18,18 onwards overlaps its corner and still fits.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawRect(4, 2, 16, 20);
    // Gives three lines of text, at y 7, 12 and 17.
    for (int y = 7; y <= 17; y += 5)
        p.drawLine(7, y, 17, y);
    switch (action) {
    case Qt::CopyAction:
        p.setBrush(Qt::white);
        p.drawRect(18, 18, 12, 12);
        p.drawLine(24, 20, 24, 28);
        p.drawLine(20, 24, 28, 24);
        break;
    case Qt::MoveAction:
        p.drawLine(18, 24, 30, 24);
        p.drawLine(26, 20, 30, 24);
        p.drawLine(26, 28, 30, 24);
        break;
    default:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::red, 2));
        p.drawEllipse(18, 18, 12, 12);
        p.drawLine(20, 28, 28, 20);
        break;
    }
    return pixmap;
}

QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text, bool checkable = false)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setCheckable(checkable);
    // A command button takes no focus from the text box.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// The parent of a folder in the table (-1 for a top-level one).
int parentOf(const DbTreeView* tree, int folderId)
{
    // A folder the table does not hold gives -1 too, so the result alone does not tell it from a
    // top-level folder.
    const TreeTable::Node* node = tree->table().node(folderId);
    return node ? node->parent : -1;
}

} // namespace

TFQuickChat::TFQuickChat(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFQuickChat"));
    setWindowTitle(QStringLiteral("网络交流辅助工具"));
    // A window of its own on the desktop, above other programs' windows.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    // Comes before the rest because binding the tree, the docking and applySetup work on the
    // widgets made here.
    buildUi();
    m_dock = new TZnHideForm(this);
    m_dock->setAlwaysTop(false);
    m_dock->setEdgeSpace(3);
    m_dock->setValidSpace(10);
    m_dock->setAutoDock(true);

    tvChat->bind(db(), ChatPhrases::folderLayout());
    tvChat->setEditable(true);
    // Folders stay where they are: a drag carries the text out.
    tvChat->setDragDropMode(QAbstractItemView::DragOnly);
    tvChat->setAcceptDrops(false);
    tvChat->setDropIndicatorShown(false);
    // The parent is looked up when a name is checked, not when the check is installed, so it fits
    // the tree as it stands at that moment. The folder's own id goes along with it.
    tvChat->setRenameCheck(
        [this](int id, const QString& text) { return ChatPhrases::nameRefusal(db(), parentOf(tvChat, id), id, text); });
    // A failed load is reported and the construction goes on, so the setup is still applied and
    // the folder signal still connected.
    QString error;
    if (!tvChat->reload(false, &error))
        Msg::error(error);
    tvChat->expandAll();
    applySetup();
    // Connected after the load, so that a current item set while the tree fills does not run
    // folderChanged. Until the first change after this point m_loadedFolder is 0 and storeText has
    // nothing to write.
    connect(tvChat, &QTreeWidget::currentItemChanged, this, &TFQuickChat::folderChanged);
}

TFQuickChat::~TFQuickChat() = default;

// Start values are set before the signals are connected, and memChat is made before the font
// handlers are, because applyFont, which they call, works on it.
void TFQuickChat::buildUi()
{
    QToolButton* addSibling = toolButton(this, QStringLiteral("btnAddSibling"), QStringLiteral("增加同级目录"));
    QToolButton* addChild = toolButton(this, QStringLiteral("btnAddChild"), QStringLiteral("增加子级目录"));
    QToolButton* rename = toolButton(this, QStringLiteral("btnRename"), QStringLiteral("修改所选目录"));
    QToolButton* remove = toolButton(this, QStringLiteral("btnDelete"), QStringLiteral("删除所选目录"));
    QToolButton* copy = toolButton(this, QStringLiteral("btnCopy"), QStringLiteral("复制"));
    connect(addSibling, &QToolButton::clicked, this, &TFQuickChat::addSiblingClick);
    connect(addChild, &QToolButton::clicked, this, &TFQuickChat::addChildClick);
    connect(rename, &QToolButton::clicked, this, &TFQuickChat::renameClick);
    connect(remove, &QToolButton::clicked, this, &TFQuickChat::deleteClick);
    connect(copy, &QToolButton::clicked, this, &TFQuickChat::copyClick);
    // Two rows, so that the window can be narrow.
    auto* tools = new QGridLayout;
    tools->setSpacing(2);
    tools->addWidget(addSibling, 0, 0);
    tools->addWidget(addChild, 0, 1);
    tools->addWidget(rename, 0, 2);
    tools->addWidget(remove, 1, 0);
    tools->addWidget(copy, 1, 1);
    // Column 3 holds no button and takes the spare width, which keeps the buttons together on the
    // left.
    tools->setColumnStretch(3, 1);

    // The window is the parent only at first; the splitter below becomes it when the tree is added
    // there.
    tvChat = new ChatTree(this, this);
    tvChat->setObjectName(QStringLiteral("tvChat"));
    tvChat->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("增加同级目录"), this, &TFQuickChat::addSiblingClick);
    menu->addAction(QStringLiteral("增加子级目录"), this, &TFQuickChat::addChildClick);
    menu->addAction(QStringLiteral("修改所选目录"), this, &TFQuickChat::renameClick);
    menu->addAction(QStringLiteral("删除所选目录"), this, &TFQuickChat::deleteClick);
    // An item view reports this position in viewport coordinates, so the viewport has to do the
    // mapping; mapping from the tree itself would be off by its frame.
    connect(tvChat, &QWidget::customContextMenuRequested, this,
        [this, menu](const QPoint& at) { menu->popup(tvChat->viewport()->mapToGlobal(at)); });

    cbbFontName = new QFontComboBox(this);
    cbbFontName->setObjectName(QStringLiteral("cbbFontName"));
    cbbFontSize = new QComboBox(this);
    cbbFontSize->setObjectName(QStringLiteral("cbbFontSize"));
    // Editable so that a size missing from the list, such as 13, can be typed, and so that
    // setCurrentText in applySetup can show it; on a fixed list that call would ignore an unknown
    // text.
    cbbFontSize->setEditable(true);
    cbbFontSize->addItems({"8", "10", "12", "14", "18", "24", "36"});
    cbbFontSize->setCurrentText(QStringLiteral("12"));
    btnBold = toolButton(this, QStringLiteral("btnBold"), QStringLiteral("粗体"), true);
    btnItalic = toolButton(this, QStringLiteral("btnItalic"), QStringLiteral("斜体"), true);
    btnUnderline = toolButton(this, QStringLiteral("btnUnderline"), QStringLiteral("下划线"), true);
    btnColor = toolButton(this, QStringLiteral("btnColor"), QStringLiteral("字体颜色"));
    m_colors = new TColorPopupMenu(this);
    m_colors->setObjectName(QStringLiteral("colorMenu"));
    m_colors->setDisplayCustom(false);
    m_colors->Loaded();
    // Sized for six characters instead of the longest family name, which would otherwise set the
    // least width of the window.
    cbbFontName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbbFontName->setMinimumContentsLength(6);
    auto* font = new QGridLayout;
    font->setSpacing(2);
    font->addWidget(cbbFontName, 0, 0, 1, 3);
    font->addWidget(cbbFontSize, 0, 3);
    font->addWidget(btnBold, 1, 0);
    font->addWidget(btnItalic, 1, 1);
    font->addWidget(btnUnderline, 1, 2);
    font->addWidget(btnColor, 1, 3);

    memChat = new QPlainTextEdit(this);
    memChat->setObjectName(QStringLiteral("memChat"));
    // Lets eventFilter see the box lose the focus, which is one of the moments the text is stored.
    memChat->installEventFilter(this);

    connect(cbbFontName, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
        applyFont();
        setupWritten(QStringLiteral("cFontName"), f.family());
    });
    connect(cbbFontSize, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // The signal comes with each change of the text: typing 14 passes through 1, which is
        // applied and stored before 14 is. An emptied box is no number and changes nothing.
        bool isNumber = false;
        const int size = text.toInt(&isNumber);
        // A size that is not a number is left alone.
        if (!isNumber || size < 0)
            return;
        applyFont();
        setupWritten(QStringLiteral("cFontSize"), size);
    });
    const QList<QPair<QToolButton*, QString>> styles = {{btnBold, QStringLiteral("isBold")},
        {btnItalic, QStringLiteral("isIta")}, {btnUnderline, QStringLiteral("isUnder")}};
    for (const auto& [button, column] : styles) {
        // The column name is captured by value, since the list it comes from ends with this method
        // while the handler lives on.
        connect(button, &QToolButton::toggled, this, [this, column](bool on) {
            applyFont();
            setupWritten(column, on ? 1 : 0);
        });
    }
    connect(btnColor, &QToolButton::clicked, this,
        [this] { m_colors->popup(btnColor->mapToGlobal(QPoint(0, btnColor->height()))); });
    connect(m_colors, &TColorPopupMenu::OnSelectColor, this, [this] {
        // A colour without an identifier cannot be stored, so it is dropped before m_fontColor
        // changes; what is shown and what is stored stay the same colour.
        const QString identifier = ChatPhrases::identifierOf(m_colors->SelectedColor().rgb());
        if (identifier.isEmpty())
            return;
        m_fontColor = m_colors->SelectedColor();
        applyFont();
        setupWritten(QStringLiteral("cFontColor"), identifier);
    });

    auto* textSide = new QWidget(this);
    auto* textLayout = new QVBoxLayout(textSide);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->addLayout(font);
    textLayout->addWidget(memChat, 1);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(tvChat);
    splitter->addWidget(textSide);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(tools);
    layout->addWidget(splitter, 1);
    resize(300, 520);
}

// Restores place, size and font. Setting the controls fires their handlers, which is harmless here
// because m_loading keeps setupWritten from writing the values back.
void TFQuickChat::applySetup()
{
    ChatPhrases::Setup setup;
    bool existed = false;
    QString error;
    // Has to be cleared on both ways out; if it stayed set, later font changes would not be
    // stored.
    m_loading = true;
    if (!ChatPhrases::readSetup(db(), &setup, &existed, &error)) {
        m_loading = false;
        Msg::error(error);
        return;
    }
    if (existed) {
        // Starts from the present place and size, so a stored value outside its range leaves just
        // that part alone: with left 40 and top -5 the window moves sideways only.
        QRect frame(pos(), size());
        if (setup.top >= 0)
            frame.moveTop(setup.top);
        if (setup.left >= 0)
            frame.moveLeft(setup.left);
        if (setup.height > 3)
            frame.setHeight(setup.height);
        if (setup.width > 0)
            frame.setWidth(setup.width);
        // A place on a screen that is gone, or half off a screen, comes back onto the nearest one.
        QScreen* screen = QGuiApplication::screenAt(frame.center());
        // A centre that lies on no screen, as after a monitor was unplugged, falls back to the
        // primary one.
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            // The size is cut to the screen before the place is bound; a frame wider than the area
            // would push the upper limit of qBound below its lower one.
            frame.setWidth(qMin(frame.width(), area.width()));
            frame.setHeight(qMin(frame.height(), area.height()));
            // QRect's right() is the last pixel inside, hence the + 1: in an area from 0 to 1919 a
            // frame 300 wide may start at 1620 at most and then ends at 1919.
            frame.moveLeft(qBound(area.left(), frame.left(), area.right() - frame.width() + 1));
            frame.moveTop(qBound(area.top(), frame.top(), area.bottom() - frame.height() + 1));
        }
        move(frame.topLeft());
        resize(frame.size());
        if (setup.fontSize >= 0)
            cbbFontSize->setCurrentText(QString::number(setup.fontSize));
        if (const auto rgb = ChatPhrases::colorOf(setup.fontColor))
            m_fontColor = QColor::fromRgb(QRgb(*rgb));
        btnBold->setChecked(setup.bold);
        btnItalic->setChecked(setup.italic);
        btnUnderline->setChecked(setup.underline);
    }
    // Tested outside the block above, so a family that readSetup supplies without a stored setup
    // is shown as well.
    if (!setup.fontName.isEmpty())
        FontNames::showFamily(cbbFontName, setup.fontName);
    m_loading = false;
    // Needed even though the handlers call it: a control whose value did not change sends no
    // signal, and m_fontColor has none at all.
    applyFont();
}

// Builds the whole font and text colour anew from the controls, so the handlers can call it in
// whatever order they fire.
void TFQuickChat::applyFont()
{
    QFont font = cbbFontName->currentFont();
    const int size = cbbFontSize->currentText().toInt();
    if (size > 0)
        font.setPointSize(size);
    font.setBold(btnBold->isChecked());
    font.setItalic(btnItalic->isChecked());
    font.setUnderline(btnUnderline->isChecked());
    memChat->setFont(font);
    QPalette palette = memChat->palette();
    // m_fontColor stays invalid until a colour is read from the setup or picked from the menu;
    // black stands in until then.
    palette.setColor(QPalette::Text, m_fontColor.isValid() ? m_fontColor : QColor(Qt::black));
    memChat->setPalette(palette);
}

void TFQuickChat::setupWritten(const QString& column, const QVariant& value)
{
    // Settings read at the opening are not written back.
    if (m_loading || !isVisible())
        return;
    QString error;
    if (!ChatPhrases::writeSetup(db(), column, value, &error))
        Msg::error(error);
}

// True means that nothing is left unsaved, which includes having no folder or an unchanged text;
// canClose relies on that.
bool TFQuickChat::storeText()
{
    const QString text = memChat->toPlainText();
    if (m_loadedFolder <= 0 || text == m_loadedText)
        return true;
    QString error;
    if (!ChatPhrases::storeText(db(), m_loadedFolder, text, &error)) {
        Msg::error(QStringLiteral("无法保存目录“%1”的内容：").arg(tvChat->table().text(m_loadedFolder)) + error);
        return false;
    }
    // Updated only after the write succeeded, so a text that could not be stored still counts as
    // changed and is tried again at the next call.
    m_loadedText = text;
    return true;
}

void TFQuickChat::folderChanged()
{
    // The text shown so far belongs to the folder it was loaded for.
    storeText();
    const int id = tvChat->currentId();
    // No current folder becomes 0, which empties the box and turns storeText off.
    m_loadedFolder = id > 0 ? id : 0;
    QString error;
    m_loadedText = m_loadedFolder > 0 ? ChatPhrases::text(db(), m_loadedFolder, &error) : QString();
    memChat->setPlainText(m_loadedText);
    if (!error.isEmpty())
        Msg::error(error);
}

void TFQuickChat::addSiblingClick()
{
    storeText();
    const int current = tvChat->currentId();
    // The new folder goes under the current one's parent: beside folder 7 under 3 it gets parent
    // 3. With nothing selected it becomes a top-level folder.
    const int parent = current > 0 ? parentOf(tvChat, current) : -1;
    if (tvChat->addSibling(ChatPhrases::freeName(db(), parent, QStringLiteral("新目录"))) < 0)
        Msg::error(QStringLiteral("无法增加目录。"));
}

void TFQuickChat::addChildClick()
{
    const int current = tvChat->currentId();
    if (current <= 0)
        return;
    storeText();
    const QString name = tvChat->table().text(current) + QStringLiteral("的子目录");
    if (tvChat->addChild(ChatPhrases::freeName(db(), current, name)) < 0)
        Msg::error(QStringLiteral("无法增加目录。"));
}

void TFQuickChat::renameClick()
{
    if (tvChat->currentId() <= 0)
        return;
    storeText();
    tvChat->renameCurrent();
}

void TFQuickChat::deleteClick()
{
    const int current = tvChat->currentId();
    if (current <= 0)
        return;
    // Stored before the question, so the text is kept if the user declines or the deletion is
    // refused.
    storeText();
    if (!Msg::question(QStringLiteral("确定要删除目录:") + tvChat->table().text(current) + QStringLiteral("？")))
        return;
    QString error;
    switch (ChatPhrases::deleteFolder(db(), current, &error)) {
    case ChatPhrases::FolderDelete::HasChildren:
        Msg::warning(QStringLiteral("请先删除该目录下的子目录。"));
        return;
    case ChatPhrases::FolderDelete::Failed:
        Msg::error(error);
        return;
    case ChatPhrases::FolderDelete::Deleted:
        break;
    }
    // Its text went with it.
    m_loadedFolder = 0;
    // Folder and text are reset before the reload, because a change of the current item runs
    // folderChanged and its storeText would otherwise write to the deleted folder.
    m_loadedText.clear();
    tvChat->reload(false);
    tvChat->expandAll();
}

void TFQuickChat::copyClick()
{
    const QString text = memChat->toPlainText();
    // Text of nothing but white space counts as empty and leaves the clipboard alone; other text
    // is copied untrimmed.
    if (text.trimmed().isEmpty()) {
        showHint(QStringLiteral("没有内容"));
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    showHint(QStringLiteral("复制完成"));
}

void TFQuickChat::showHint(const QString& text)
{
    // The short delay lets the click be finished before the tip appears. With memChat as the
    // timer's context the call is dropped if the box is gone by then. The tip stays for 500 ms.
    QTimer::singleShot(20, memChat,
        [this, text] { QToolTip::showText(memChat->mapToGlobal(memChat->rect().center()), text, memChat, {}, 500); });
}

// The caller owns the result; startTextDrag hands it on to the QDrag, which takes it over.
QMimeData* TFQuickChat::dragData() const
{
    auto* data = new QMimeData;
    data->setText(memChat->toPlainText());
    return data;
}

Qt::DropAction TFQuickChat::startTextDrag()
{
    // Taken before the drag starts, because exec runs an event loop during which the box could
    // change; the signal then reports the text that was dragged.
    const QString text = memChat->toPlainText();
    // Not deleted here: Qt disposes of the drag object once the drag is over.
    auto* drag = new QDrag(tvChat);
    drag->setMimeData(dragData());
    for (Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction, Qt::IgnoreAction})
        drag->setDragCursor(dragCursor(action), action);
    // The target takes a copy; a drag that fails leaves everything where it was.
    const Qt::DropAction done = drag->exec(Qt::CopyAction, Qt::CopyAction);
    // The action is IgnoreAction when no target took the text.
    emit textDragged(text, done);
    return done;
}

bool TFQuickChat::eventFilter(QObject* watched, QEvent* event)
{
    // The event is not consumed; it goes on to the base class, and the box loses the focus as
    // usual.
    if (watched == memChat && event->type() == QEvent::FocusOut)
        storeText();
    return FormBase::eventFilter(watched, event);
}

// Asks only when the text could not be stored, and then anything but yes keeps the window open.
// Trouble with the window's place does not hold up the closing.
bool TFQuickChat::canClose()
{
    if (!storeText()
        && Msg::box(QStringLiteral("内容没有保存上，仍要关闭吗？"), MsgIcon::Warning, MsgButtons::YesNoDefaultNo)
            != mrYes)
        return false;
    // The place of the window for the next opening; the height only when it is one.
    ChatPhrases::Setup stored;
    bool existed = true;
    QString error;
    if (!ChatPhrases::readSetup(db(), &stored, &existed, &error))
        return true;
    // Taken the way applySetup puts it back: pos() fits move() and size() fits resize(). With
    // geometry() the window would shift by its title bar from one opening to the next.
    const QRect frame(pos(), size());
    if (stored.top != frame.top())
        ChatPhrases::writeSetup(db(), QStringLiteral("posTop"), frame.top());
    if (stored.left != frame.left())
        ChatPhrases::writeSetup(db(), QStringLiteral("posLeft"), frame.left());
    if (stored.width != frame.width())
        ChatPhrases::writeSetup(db(), QStringLiteral("posWidth"), frame.width());
    if (stored.height != frame.height() && frame.height() > 3)
        ChatPhrases::writeSetup(db(), QStringLiteral("posHeight"), frame.height());
    return true;
}
