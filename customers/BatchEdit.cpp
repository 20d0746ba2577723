/*
 * Puts the customers that a condition finds into an editable grid and writes the edited rows back
 * in one save. The constructor builds the widgets and ends in SetAdoSql, which opens the model,
 * dresses its columns through applyLayout and refreshes the count; it can be called again with
 * another condition. saveClick first moves a cell still in edit into the model, then lets the
 * model save and report its progress. The window ends with mrOk after a successful save; after a
 * cancelled or failed one it stays open with its edits.
 */
#include "customers/BatchEdit.h"

#include "core/logic/UnitDM.h"
#include "customers/logic/BatchEditModel.h"
#include "platform/DataGrid.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Database.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

// Points to the window constructed last and turns null by itself when that window is destroyed.
QPointer<TFBatchEdit> FBatchEdit;

namespace {

const QString kLayoutFile = QStringLiteral("GLCustomInfo.ini");
const QString kLayoutSection = QStringLiteral("Sec_CustomInfo");
// Saves of this many customers or more show the progress window.
constexpr int kProgressFrom = 100;

/** The choice "零售价" / "批发价" of the price kind column. */
class PriceKindDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("cbbPriceKind"));
        box->addItems({QStringLiteral("零售价"), QStringLiteral("批发价")});
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        // findText gives -1 for a stored text that is neither entry, so the box then opens with
        // nothing chosen.
        box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const auto* box = static_cast<QComboBox*>(editor);
        // With nothing chosen the cell keeps its old value, so opening and leaving the editor does
        // not overwrite a text the box does not know.
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentText(), Qt::EditRole);
    }
};

} // namespace

TFBatchEdit::TFBatchEdit(const SqlCondition& condition, QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFBatchEdit"));
    setWindowTitle(QStringLiteral("批量修改客户资料"));
    resize(980, 600);
    FBatchEdit = this;

    m_model = new BatchEditModel(this);
    DBGE_list = new DataGrid(this);
    DBGE_list->setObjectName(QStringLiteral("DBGE_list"));
    DBGE_list->setModel(m_model);
    QTableView* view = DBGE_list->view();
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    // Made once and owned by the view. Which column it serves is known only after the model is
    // open, so SetAdoSql assigns it.
    m_priceKind = new PriceKindDelegate(view);
    connect(m_model, &BatchEditModel::editRefused, this, [](const QString& message) { Msg::warning(message); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &TFBatchEdit::showCount);

    auto* hint = new QLabel(QStringLiteral("提示：拖动标题可以重新排列位置"), this);
    hint->setObjectName(QStringLiteral("Label1"));
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    BB_Save = new QPushButton(QStringLiteral("保存(&S)"), this);
    BB_Save->setObjectName(QStringLiteral("BB_Save"));
    BB_Close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));
    connect(BB_Save, &QPushButton::clicked, this, [this] { saveClick(); });
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    auto* top = new QHBoxLayout;
    top->addWidget(hint);
    top->addStretch();
    top->addWidget(lblCount);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_Save);
    buttons->addWidget(BB_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGE_list);
    layout->addLayout(buttons);

    // Comes last: opening the model needs the grid and the delegate, and a model reset runs
    // showCount, which writes to lblCount.
    SetAdoSql(condition);
}

TFBatchEdit::~TFBatchEdit() = default;

void TFBatchEdit::SetAdoSql(const SqlCondition& condition)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The result is kept and reported only at the end, after the wait cursor is gone, so that the
    // message box does not appear under it.
    const bool ok = m_model->open(DM_ADOConn->ADOConn(), condition);
    const int priceKind = m_model->columnOfField(QStringLiteral("MyInt1"));
    if (priceKind >= 0)
        DBGE_list->view()->setItemDelegateForColumn(priceKind, m_priceKind);
    applyLayout();
    QApplication::restoreOverrideCursor();
    showCount();
    if (!ok)
        Msg::error(QStringLiteral("无法读取客户资料。\n\r\n\r") + m_model->lastError());
}

void TFBatchEdit::applyLayout()
{
    QTableView* view = DBGE_list->view();
    const QString file = DM_ADOConn->getApplicationPath() + kLayoutFile;
    if (QFileInfo::exists(file))
        DBGE_list->restoreLayout(file, kLayoutSection);
    // Every column is shown whatever the list hides; the id is never one of them.
    for (int c = 0; c < m_model->columnCount(); ++c)
        view->setColumnHidden(c, m_model->fieldName(c).compare(QLatin1String("CustomId"), Qt::CaseInsensitive) == 0);
    // Titles from S_MyField replace the model's own. Unknown fields, the column at position 0 and
    // empty titles are passed over.
    QSqlQuery q = Db::query(DM_ADOConn->ADOConn(), QStringLiteral("select MyFieldName, MyFieldShow from S_MyField"));
    while (q.next()) {
        const QString field = q.value(0).toString();
        const QString title = q.value(1).toString();
        if (m_model->columnOfField(field) > 0 && !title.isEmpty())
            m_model->setTitle(field, title);
    }
    // Has to follow the loop that shows every column, which would otherwise bring the two phone
    // columns back.
    if (DM_ADOConn->getRightByL(QStringLiteral("L14"))) {
        DBGE_list->setColumnHidden(QStringLiteral("ContactTel"), true);
        DBGE_list->setColumnHidden(QStringLiteral("mobileNo"), true);
    }
}

void TFBatchEdit::showCount()
{
    lblCount->setText(QStringLiteral("记录数：") + QString::number(m_model->rowCount()));
}

void TFBatchEdit::commitOpenEditor()
{
    QTableView* view = DBGE_list->view();
    // For the current cell indexWidget returns its open editor, or null when none is open.
    if (QWidget* editor = view->indexWidget(view->currentIndex())) {
        // commitData and closeEditor are protected slots of the view, hence the calls by name. The
        // commit goes first, because closing discards the editor together with the text typed in
        // it.
        QMetaObject::invokeMethod(view, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(view, "closeEditor", Q_ARG(QWidget*, editor),
            Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
}

bool TFBatchEdit::saveClick()
{
    // Must precede editedRows, so that a row whose only change is still in the editor is counted
    // and saved.
    commitOpenEditor();
    QString error;
    const int rows = m_model->editedRows();
    QPointer<TfrmShowProgress> progress;
    // With 99 edited rows no window appears; with 100 it opens with the range 0 to 100.
    if (rows >= kProgressFrom) {
        progress = new TfrmShowProgress(this);
        // The save callback runs the event loop, so the modal window keeps the user from editing
        // the grid or pressing save again meanwhile.
        progress->setWindowModality(Qt::ApplicationModal);
        progress->STtitle->setText(QStringLiteral("正在保存客户资料，请稍候..."));
        progress->PB_status->setRange(0, rows);
        progress->Bcancel->setEnabled(true);
        progress->show();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool cancelled = false;
    const bool ok = m_model->save(
        &error,
        [&](int done, int all) {
            // The callback's answer tells the model whether to go on. Without a progress window
            // there is nothing to cancel with, so it is true.
            if (!progress)
                return true;
            progress->PB_status->setValue(done);
            progress->STprompt->setText(QStringLiteral("%1/%2").arg(done).arg(all));
            // Lets the bar repaint and delivers a click on Bcancel, which the next line then
            // reads.
            QCoreApplication::processEvents();
            return !progress->getIsCancel();
        },
        &cancelled);
    QApplication::restoreOverrideCursor();
    if (progress)
        progress->close();
    // Tested before the result, so that a cancelled save gets its own message and not the error
    // one.
    if (cancelled) {
        Msg::info(QStringLiteral("已取消保存，没有修改任何客户资料。"));
        return false;
    }
    if (!ok) {
        Msg::error(QStringLiteral("无法保存。\n\r\n\r") + error);
        return false;
    }
    // A save without edits still ends with mrOk, but announces no written customers.
    if (rows > 0)
        DM_ADOConn->CustomersWritten();
    Msg::info(QStringLiteral("保存完成！"));
    setModalResult(mrOk);
    return true;
}
