#include "core/QuickSearchBox.h"

#include "core/CustomerOpeners.h"
#include "core/logic/UnitDM.h"
#include "platform/ColumnFit.h"
#include "platform/logic/Database.h"
#include "platform/logic/FreeMemory.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/WorkerJob.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {
constexpr int kPanelWidth = 400;
constexpr int kPanelHeight = 180;
// The hits whose texts the columns are made wide enough for: more than the panel shows.
constexpr int kRowsFitted = 50;

QString countText(int n)
{
    return QStringLiteral("记录数：%1").arg(n);
}
} // namespace

QuickSearchBox::QuickSearchBox(QWidget* window, QLineEdit* edit, QToolButton* clear)
    : QObject(window)
    , m_window(window)
    , edtPY(edit)
    , imclear(clear)
    , m_panelWidth(kPanelWidth)
{
    imclear->setObjectName(QStringLiteral("imclear"));
    imclear->setToolTip(QStringLiteral("清空"));
    imclear->hide();
    connect(imclear, &QToolButton::clicked, this, [this] {
        showPanel(false);
        edtPY->clear();
    });

    PQuickAll = new QFrame(window);
    PQuickAll->setObjectName(QStringLiteral("PQuickAll"));
    PQuickAll->setFrameShape(QFrame::Box);
    PQuickAll->setAutoFillBackground(true);
    PQuickAll->resize(kPanelWidth, kPanelHeight);
    PQuickAll->hide();
    auto* layout = new QVBoxLayout(PQuickAll);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(2);
    m_model = new QuickSearchModel(&m_cache, this);
    DBGridEh1 = new QTableView(PQuickAll);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setModel(m_model);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBGridEh1->verticalHeader()->hide();
    DBGridEh1->verticalHeader()->setDefaultSectionSize(20);
    for (int c : {int(QuickSearchModel::NamePy), int(QuickSearchModel::CompanyPy), int(QuickSearchModel::CustomId)})
        DBGridEh1->setColumnHidden(c, true);
    const std::pair<int, int> widths[] = {{QuickSearchModel::Name, 51}, {QuickSearchModel::Company, 68},
        {QuickSearchModel::City, 34}, {QuickSearchModel::CustomNo, 51}, {QuickSearchModel::Mobile, 70},
        {QuickSearchModel::Tel, 57}, {QuickSearchModel::QQ, 65}};
    for (const auto& [column, width] : widths)
        DBGridEh1->setColumnWidth(column, width);
    DBGridEh1->installEventFilter(this);
    connect(DBGridEh1, &QTableView::doubleClicked, this, [this] { openCurrent(); });
    layout->addWidget(DBGridEh1, 1);
    lblCount = new QLabel(countText(0), PQuickAll);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    layout->addWidget(lblCount);

    TmrHide = new QTimer(this);
    TmrHide->setObjectName(QStringLiteral("TmrHide"));
    TmrHide->setInterval(kHideMs);
    connect(TmrHide, &QTimer::timeout, this, &QuickSearchBox::hideTimeout);

    edtPY->installEventFilter(this);
    edtPY->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edtPY, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(edtPY);
        menu.addAction(QStringLiteral("Reload"), this, &QuickSearchBox::reload);
        menu.exec(edtPY->mapToGlobal(at));
    });
    connect(edtPY, &QLineEdit::textChanged, this, &QuickSearchBox::search);
    // Another database: its customers are read at the next keystroke (a copy on its way is dropped).
    connect(DM_ADOConn, &TDM_ADOConn::databaseChanged, this, [this] {
        ++m_generation;
        m_cache.invalidate();
    });
}

void QuickSearchBox::reload()
{
    if (m_reading)
        return;
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    QString error;
    if (!m_cache.markReload(db, &error)) {
        Msg::error(QStringLiteral("无法读取客户资料。\n\r\n\r") + error);
        return;
    }
    auto rows = std::make_shared<QuickSearchCache::Rows>();
    auto problem = std::make_shared<QString>();
    m_reading = new WorkerJob(
        [file = Db::fileOf(db), rows, problem](const WorkerJob::Progress&) {
            const QString name = QStringLiteral("quick-search-%1").arg(quintptr(rows.get()), 0, 16);
            const bool ok = Db::open(name, file, Db::OpenMode::ReadOnly, problem.get())
                && QuickSearchCache::read(Db::connection(name), rows.get(), problem.get());
            Db::close(name);
            return ok;
        },
        this);
    m_read = rows;
    connect(m_reading, &WorkerJob::finished, this,
        [this, generation = m_generation, problem](bool ok) { copyArrived(generation, ok, *problem); });
    m_reading->start();
}

void QuickSearchBox::copyArrived(int generation, bool ok, const QString& error)
{
    m_reading->deleteLater();
    m_reading = nullptr;
    const std::shared_ptr<QuickSearchCache::Rows> rows = std::move(m_read);
    if (generation != m_generation) {
        // Read from the database before a switch: the one now open is read instead.
        reload();
        return;
    }
    // What was written meanwhile follows the copy; the hits of the text in the box follow both.
    if (ok) {
        m_cache.take(std::move(*rows));
        // The copy before is gone, and the worker's reading left its pages behind.
        FreeMemory::giveBackSoon();
        followTable();
    }
    emit copyRead(ok);
    if (!ok && !edtPY->text().isEmpty()) {
        lblCount->setText(countText(0));
        Msg::error(QStringLiteral("无法读取客户资料。\n\r\n\r") + error);
        return;
    }
    if (!edtPY->text().isEmpty())
        search(edtPY->text());
}

void QuickSearchBox::followTable()
{
    if (m_reading)
        return;
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    switch (m_cache.follow(db)) {
    case QuickSearchCache::Follow::Nothing:
        break;
    case QuickSearchCache::Follow::Patch:
        if (!m_cache.patch(db))
            reload();
        break;
    case QuickSearchCache::Follow::Reload:
        reload();
        break;
    }
}

void QuickSearchBox::search(const QString& text)
{
    followTable();
    // The customers' changes are in the copy searched now.
    if (m_cache.isLoaded() && !m_reading)
        DM_ADOConn->SetCustomChange(false);
    const bool searching = !text.isEmpty();
    if (!m_cache.isLoaded()) {
        // The first copy is still being read: the hits come with it.
        m_model->setHits({});
        lblCount->setText(QStringLiteral("正在读取客户资料……"));
    } else {
        m_model->setHits(m_cache.search(text));
        lblCount->setText(countText(m_model->rowCount()));
    }
    if (searching)
        fitColumns();
    showPanel(searching);
    if (searching)
        restartTimer();
}

void QuickSearchBox::showPanel(bool shown)
{
    imclear->setVisible(shown);
    if (!shown) {
        PQuickAll->hide();
        return;
    }
    placePanel();
    PQuickAll->show();
    PQuickAll->raise();
}

void QuickSearchBox::placePanel()
{
    const QPoint below = edtPY->mapTo(m_window, QPoint(0, edtPY->height()));
    const int x = qMax(0, qMin(below.x(), m_window->width() - m_panelWidth));
    PQuickAll->setGeometry(x, below.y(), m_panelWidth, kPanelHeight);
}

void QuickSearchBox::fitColumns()
{
    // Each column as wide as its title and the hits it shows first (an empty column as its title); the panel as wide
    // as its columns, at least its own width and at most the window's, the widest columns giving way when the
    // window is too narrow for all.
    const QList<int> rows = ColumnFit::measuredRows(DBGridEh1, kRowsFitted);
    QList<int> columns;
    QList<int> widths;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (DBGridEh1->isColumnHidden(column))
            continue;
        columns << column;
        widths << ColumnFit::neededWidth(DBGridEh1, column, rows);
    }
    const QMargins margins = PQuickAll->layout()->contentsMargins();
    const int chrome = margins.left() + margins.right() + 2 * PQuickAll->frameWidth() + 2 * DBGridEh1->frameWidth()
        + DBGridEh1->verticalScrollBar()->sizeHint().width();
    const int room = qMax(kPanelWidth, m_window->width()) - chrome;
    int total = 0;
    for (int w : widths)
        total += w;
    if (total > room) {
        // The largest width c that keeps the columns, each at most c, within the room.
        QList<int> sorted = widths;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        int rest = total;
        int cap = sorted.first();
        for (int i = 0; i < sorted.size(); ++i) {
            rest -= sorted[i];
            cap = (room - rest) / (i + 1);
            if (i + 1 == sorted.size() || cap >= sorted[i + 1])
                break;
        }
        total = 0;
        for (int& w : widths) {
            w = qMin(w, qMax(1, cap));
            total += w;
        }
    }
    for (int i = 0; i < columns.size(); ++i)
        DBGridEh1->setColumnWidth(columns[i], widths[i]);
    m_panelWidth = qMax(kPanelWidth, total + chrome);
}

void QuickSearchBox::restartTimer()
{
    TmrHide->start();
}

void QuickSearchBox::hideTimeout()
{
    TmrHide->stop();
    PQuickAll->hide();
    edtPY->clear();
}

void QuickSearchBox::openCurrent()
{
    const QModelIndex current = DBGridEh1->currentIndex();
    const int customId = current.isValid() ? m_model->customIdAt(current.row()) : -1;
    PQuickAll->hide();
    TmrHide->stop();
    if (customId < 0 || !CustomerOpeners::get().edit)
        return;
    if (!CustomerOpeners::get().edit(m_window, customId, QString())) {
        // Gone meanwhile (deleted elsewhere): the hits are read again.
        m_cache.invalidate();
    }
}

bool QuickSearchBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == edtPY && (key->key() == Qt::Key_Down || enter)) {
            if (PQuickAll->isVisible() && m_model->rowCount() > 0) {
                DBGridEh1->setFocus();
                if (!DBGridEh1->currentIndex().isValid())
                    DBGridEh1->setCurrentIndex(m_model->index(0, QuickSearchModel::Name));
                restartTimer();
            }
            return enter || PQuickAll->isVisible();
        }
        if (watched == DBGridEh1) {
            restartTimer();
            if (enter) {
                openCurrent();
                return true;
            }
        }
    } else if (watched == DBGridEh1 && event->type() == QEvent::FocusIn) {
        restartTimer();
    }
    return QObject::eventFilter(watched, event);
}
