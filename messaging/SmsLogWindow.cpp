/*
 * Common base for windows that list messages in a paged grid and act on the current or selected
 * rows. The constructor lays out empty filter and button areas; a derived window fills them
 * through the add functions, calls finishCommands() for the shared buttons and passes its query to
 * listRows(). Reply, forward and view read fields from the model and open the single-message
 * window. The name of the text column comes from the constructor, while the number is read from
 * "MobileNo".
 */
#include "messaging/SmsLogWindow.h"

#include "core/logic/UnitDM.h"
#include "messaging/SendOneSMS.h"
#include "platform/CheckedDateEdit.h"
#include "platform/DataGrid.h"
#include "platform/logic/Clock.h"
#include "platform/logic/PagedQueryModel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

SmsLogWindow::SmsLogWindow(QWidget* owner, const QString& caption, PagedQueryModel* model, const QString& textField)
    : FormBase(owner)
    , m_pagedModel(model)
    , m_textField(textField)
{
    setWindowTitle(caption);
    resize(900, 560);
    // The window takes ownership of the model passed in, so the caller must not delete it.
    model->setParent(this);
    DTPicker_Begin = new CheckedDateEdit(this);
    DTPicker_Begin->setObjectName(QStringLiteral("DTPicker_Begin"));
    DTPicker_end = new CheckedDateEdit(this);
    DTPicker_end->setObjectName(QStringLiteral("DTPicker_end"));
    for (CheckedDateEdit* d : {DTPicker_Begin, DTPicker_end}) {
        d->setDate(Clock::today());
        // Today is just a starting value; both boxes begin unticked.
        d->setChecked(false);
    }
    E_num = addFilterEdit("E_num");
    BB_query = new QPushButton(QStringLiteral("查询(&F)"), this);
    BB_query->setObjectName(QStringLiteral("BB_query"));
    // Enter presses this button; addButton() turns autoDefault off so that the later buttons do
    // not take its place.
    BB_query->setDefault(true);

    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(model);
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &SmsLogWindow::viewClick);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    m_menu = new QMenu(this);
    DBGE_List->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The enabled states are set afresh each time the menu opens, because the row count changes
    // with each query. An action whose "always" property is true is skipped and keeps the state
    // its window gave it.
    connect(DBGE_List->view(), &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Every item needs rows, except those a window enables on its own.
        for (QAction* a : m_menu->actions()) {
            if (!a->property("always").toBool())
                a->setEnabled(m_pagedModel->rowCount() > 0);
        }
        m_menu->popup(DBGE_List->view()->viewport()->mapToGlobal(pos));
    });

    m_filters = new QGridLayout;
    m_buttons = new QHBoxLayout;
    m_buttons->addWidget(lblCount);
    m_buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_filters);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(m_buttons);
}

SmsLogWindow::~SmsLogWindow() = default;

QLineEdit* SmsLogWindow::addFilterEdit(const char* name)
{
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Using the window as the connection's context ends the connection when the window is destroyed,
// so a callback may capture the window's pointer.
QAction* SmsLogWindow::addMenuItem(const char* name, const QString& text, std::function<void()> run)
{
    QAction* a = m_menu->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, std::move(run));
    return a;
}

// Buttons appear from left to right in the order of the calls, behind the record count and the
// stretch.
QPushButton* SmsLogWindow::addButton(const char* name, const QString& text, std::function<void()> run)
{
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, std::move(run));
    m_buttons->addWidget(b);
    return b;
}

// Call this after adding the window's own buttons, so that export, print and close stand last. The
// export menu item is passed in because the derived window creates it; it must not be null, as it
// is hidden when the right is denied.
void SmsLogWindow::finishCommands(QAction* exportItem)
{
    QPushButton* exportButton = addButton("BB_Export", QStringLiteral("导出(&E)"), [this] { exportClick(); });
    QPushButton* print = addButton("BB_Print", QStringLiteral("打印(&P)"), [this] { printClick(); });
    // Escape closes the window too (the dialog's own reject); it changes nothing.
    addButton("BB_Close", QStringLiteral("关闭(&X)"), [this] { setModalResult(m_result); });
    // Exports and printing are managing messages, which the deny flag L5 takes away.
    if (DM_ADOConn->getRightByL(QStringLiteral("L5"))) {
        exportButton->setEnabled(false);
        print->setEnabled(false);
        exportItem->setVisible(false);
    }
}

// After a failed query the error is shown and the method carries on, so the label reports whatever
// row count the model then has. The key column is hidden from view but stays readable through the
// model.
void SmsLogWindow::listRows(const SmsSql& query, const QString& keyColumn)
{
    if (!m_pagedModel->setQuery(DM_ADOConn->ADOConn(), query.sql, query.values, keyColumn))
        Msg::plain(m_pagedModel->lastError());
    DBGE_List->setColumnHidden(keyColumn, true);
    lblCount->setText(QStringLiteral("总共记录数：%1").arg(m_pagedModel->rowCount()));
}

// Without a current row the result is an empty string, the same as for an empty field.
QString SmsLogWindow::currentValue(const QString& field) const
{
    const int row = DBGE_List->currentRow();
    return row < 0 ? QString() : m_pagedModel->value(row, field).toString();
}

// Takes the numbers of all rows the grid says to act on and joins them with ";", the form the
// compose window splits again. The empty caption keeps that window's own title.
void SmsLogWindow::replyClick()
{
    if (DBGE_List->currentRow() < 0)
        return;
    QStringList numbers;
    for (int row : DBGE_List->rowsToActOn())
        numbers << m_pagedModel->value(row, QStringLiteral("MobileNo")).toString();
    TFSendOneSms::compose(this, {}, numbers.join(QLatin1Char(';')), {});
}

// Passes the text without a number, so the user enters the new recipient.
void SmsLogWindow::forwardClick()
{
    if (DBGE_List->currentRow() >= 0)
        TFSendOneSms::compose(this, QStringLiteral("转发短信"), {}, currentValue(m_textField));
}

// Also runs on a double click in the grid. The final true opens the compose window with both send
// buttons disabled.
void SmsLogWindow::viewClick()
{
    if (DBGE_List->currentRow() >= 0)
        TFSendOneSms::compose(this, QStringLiteral("查看短信"), currentValue(QStringLiteral("MobileNo")),
            currentValue(m_textField), true);
}

void SmsLogWindow::exportClick()
{
    DBGE_List->exportWithDialog(QStringLiteral("文本文件(*.txt)|*.txt|Excel文件(*.xlsx)|*.xlsx"));
}

void SmsLogWindow::printClick()
{
    // The window title serves as the heading, so each derived window prints under its own caption.
    DBGE_List->printPreview(windowTitle());
}
