/*
 * Lets the user caption the user-named customer fields and tick which are shown. Rows travel from
 * CardQueries into m_loaded and the grid model, and fields() merges the grid's edits back over
 * m_loaded for the save. That merge pairs by position, so grid row r has to stay entry r of
 * m_loaded. A refused or failed save leaves the window open with the edits in place.
 */
#include "customers/MyDefSetup.h"

#include "core/logic/UnitDM.h"
#include "platform/DataGrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFMyDefSetup> FMyDefSetup;

namespace {
// The caption column holds at most 100 characters.
constexpr int kCaptionLength = 100;

/** Caption cells are edited in a line that takes no more than the column holds. */
class CaptionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class picks the editor; for text it is a line edit, and another kind of widget
    // would pass through without a limit.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(kCaptionLength);
        return editor;
    }
};
} // namespace

TFMyDefSetup::TFMyDefSetup(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFMyDefSetup"));
    setWindowTitle(QStringLiteral("自定义字段设置"));
    resize(520, 360);
    auto* layout = new QVBoxLayout(this);
    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("默认字段名（不可修改）"),
        QStringLiteral("界面显示的标签（可修改）"), QStringLiteral("是否显示")});
    DBGE_MyField = new DataGrid(this);
    DBGE_MyField->setObjectName(QStringLiteral("DBGE_MyField"));
    DBGE_MyField->setModel(m_model);
    // The view does not take ownership of a delegate, so the delegate gets the view as its parent
    // and is destroyed with it.
    DBGE_MyField->view()->setItemDelegateForColumn(Caption, new CaptionDelegate(DBGE_MyField->view()));
    DBGE_MyField->view()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
        | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    DBGE_MyField->view()->horizontalHeader()->setSectionResizeMode(DefaultCaption, QHeaderView::ResizeToContents);
    DBGE_MyField->view()->horizontalHeader()->setSectionResizeMode(Caption, QHeaderView::Stretch);
    layout->addWidget(DBGE_MyField, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BB_Save = new QPushButton(QStringLiteral("保存(&S)"), this);
    BB_Save->setObjectName(QStringLiteral("BB_Save"));
    BB_Save->setAutoDefault(false);
    BB_Close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));
    BB_Close->setAutoDefault(false);
    buttons->addWidget(BB_Save);
    buttons->addWidget(BB_Close);
    layout->addLayout(buttons);
    connect(BB_Save, &QPushButton::clicked, this, &TFMyDefSetup::saveClick);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    loadFields();
}

void TFMyDefSetup::loadFields()
{
    m_loaded = CardQueries::fieldCaptions(DM_ADOConn->ADOConn());
    // Dropping the rows this way keeps the header labels, which clear() would remove.
    m_model->setRowCount(0);
    for (const FieldCaption& f : std::as_const(m_loaded)) {
        auto* defaultCaption = new QStandardItem(f.defaultCaption);
        defaultCaption->setEditable(false);
        auto* caption = new QStandardItem(f.caption);
        auto* shown = new QStandardItem;
        // Blocks typing into the cell while the check box can still be toggled, as that depends on
        // the checkable flag.
        shown->setEditable(false);
        shown->setCheckable(true);
        shown->setCheckState(f.shown ? Qt::Checked : Qt::Unchecked);
        m_model->appendRow({defaultCaption, caption, shown});
    }
}

QList<FieldCaption> TFMyDefSetup::fields() const
{
    // Starting from m_loaded carries along whatever else a FieldCaption holds; caption and shown
    // are overwritten. The cut to 100 characters also covers text that reached the model without
    // passing through the delegate's editor.
    QList<FieldCaption> result = m_loaded;
    for (int row = 0; row < result.size() && row < m_model->rowCount(); ++row) {
        result[row].caption = m_model->item(row, Caption)->text().left(kCaptionLength);
        result[row].shown = m_model->item(row, Shown)->checkState() == Qt::Checked;
    }
    return result;
}

void TFMyDefSetup::saveClick()
{
    // A caption still open for typing (saved with Alt+S) counts.
    QTableView* view = DBGE_MyField->view();
    // The shortcut does not take the focus from the cell editor, so its text is not in the model
    // yet. It is pushed there by hand before fields() reads the model.
    const QModelIndex current = view->currentIndex();
    if (QWidget* editor = current.isValid() ? view->indexWidget(current) : nullptr)
        view->itemDelegateForIndex(current)->setModelData(editor, m_model, current);
    const QList<FieldCaption> edited = fields();
    // Fields 1 to 3 ticked is accepted; 1, 2 and 4 is refused because field 3 leaves a gap.
    // Nothing has been written at this point.
    if (!CardQueries::shownFieldsLeadTheRest(edited)) {
        Msg::warning(QStringLiteral("请自上而下连续选择是否显示。\n\r\n\r保存出错。"));
        return;
    }
    QString error;
    if (!CardQueries::saveFieldCaptions(DM_ADOConn->ADOConn(), edited, &error)) {
        qWarning("user-named fields not saved: %s", qPrintable(error));
        Msg::error(QStringLiteral("无法保存。\n\r\n\r保存出错。"));
        return;
    }
    m_loaded = edited;
    Msg::info(QStringLiteral("保存完成！"));
    setModalResult(mrOk);
}
