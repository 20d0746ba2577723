#include "customers/BatchBirth.h"

#include "core/logic/CustomerCalendar.h"
#include "core/logic/UnitDM.h"
#include "customers/logic/BatchBirthModel.h"
#include "platform/DataGrid.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Clock.h"
#include "platform/logic/Registry.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFBatchBirth> FBatchBirth;

namespace {

// Saves of this many rows or more show the progress window.
constexpr int kProgressFrom = 100;

/** A cell chosen from a fixed list, drawn in the grid's colours. */
class ChoiceDelegate : public QStyledItemDelegate
{
public:
    ChoiceDelegate(const QStringList& choices, const DataGrid* grid)
        : QStyledItemDelegate(grid->view())
        , m_choices(choices)
        , m_grid(grid)
    { }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->addItems(m_choices);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const auto* box = static_cast<QComboBox*>(editor);
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentText(), Qt::EditRole);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const DataGrid::CellLook look
            = m_grid->cellLook(index.row(), index.column(), option->state & QStyle::State_Selected);
        if (look.background.isValid())
            option->backgroundBrush = look.background;
    }

private:
    QStringList m_choices;
    const DataGrid* m_grid;
};

QStringList numbers(int from, int to)
{
    QStringList list;
    for (int n = from; from <= to ? n <= to : n >= to; from <= to ? ++n : --n)
        list << QString::number(n);
    return list;
}

} // namespace

TFBatchBirth::TFBatchBirth(const SqlCondition& condition, QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFBatchBirth"));
    setWindowTitle(QStringLiteral("批量修改生日"));
    resize(980, 600);
    FBatchBirth = this;

    m_model = new BatchBirthModel(this);
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    QTableView* view = DBGE_List->view();
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    DBGE_List->setCellLook([](int row, int, bool selected) {
        DataGrid::CellLook look;
        if (row % 2 == 1 && !selected)
            look.background = QColor(0xA6, 0xCA, 0xF0); // sky blue
        return look;
    });
    connect(m_model, &BatchBirthModel::editRefused, this, [](const QString& message) { Msg::warning(message); });
    connect(m_model, &BatchBirthModel::personIdChecked, this,
        [](BatchBirthModel::IdOutcome outcome, const QDate& fromNumber, const QDate& before) {
            const QString format = ShortDateFormat::get();
            switch (outcome) {
            case BatchBirthModel::IdOutcome::WrongLength:
                Msg::warning(QStringLiteral("身份证号码必须是15位或者18位数字，请检查！"));
                break;
            case BatchBirthModel::IdOutcome::Invalid:
                Msg::warning(QStringLiteral("身份证号码输入有误！"));
                break;
            case BatchBirthModel::IdOutcome::Replaced:
                Msg::info(QStringLiteral("根据身份证号码自动计算的生日是：") + fromNumber.toString(format)
                    + QStringLiteral("\n\r您已经录入的生日是：") + before.toString(format)
                    + QStringLiteral("\n\r系统将以身份证生日为准。"));
                break;
            default:
                break;
            }
        });
    connect(m_model, &QAbstractItemModel::modelReset, this, &TFBatchBirth::showCount);

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    btnAllSolar = new QPushButton(QStringLiteral("全部设为公历提醒"), this);
    btnAllSolar->setObjectName(QStringLiteral("btnAllSolar"));
    btnAllLunar = new QPushButton(QStringLiteral("全部设为农历提醒"), this);
    btnAllLunar->setObjectName(QStringLiteral("btnAllLunar"));
    btnLead = new QPushButton(QStringLiteral("设置提前提醒天数..."), this);
    btnLead->setObjectName(QStringLiteral("btnLead"));
    BB_Save = new QPushButton(QStringLiteral("保存(&S)"), this);
    BB_Save->setObjectName(QStringLiteral("BB_Save"));
    BB_Close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));
    connect(btnAllSolar, &QPushButton::clicked, this, [this] {
        commitOpenEditor();
        m_model->setAllKinds(BatchBirthModel::solarReminder());
    });
    connect(btnAllLunar, &QPushButton::clicked, this, [this] {
        commitOpenEditor();
        m_model->setAllKinds(BatchBirthModel::lunarReminder());
    });
    connect(btnLead, &QPushButton::clicked, this, &TFBatchBirth::leadClick);
    connect(BB_Save, &QPushButton::clicked, this, [this] { saveClick(); });
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });

    auto* top = new QHBoxLayout;
    top->addWidget(btnAllSolar);
    top->addWidget(btnAllLunar);
    top->addWidget(btnLead);
    top->addStretch();
    top->addWidget(lblCount);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BB_Save);
    buttons->addWidget(BB_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGE_List);
    layout->addLayout(buttons);

    setBirthSql(condition);
}

TFBatchBirth::~TFBatchBirth() = default;

void TFBatchBirth::setBirthSql(const SqlCondition& condition)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_model->open(DM_ADOConn->ADOConn(), BatchBirthModel::withoutReminder(condition),
        CustomerCalendar::instance(), Clock::today());
    QTableView* view = DBGE_List->view();
    view->setColumnHidden(m_model->columnOfField(QStringLiteral("CustomId")), true);
    const auto choose = [&](const char* field, const QStringList& choices) {
        const int column = m_model->columnOfField(QLatin1String(field));
        if (column >= 0)
            view->setItemDelegateForColumn(column, new ChoiceDelegate(choices, DBGE_List));
    };
    choose("userDefField5",
        {BatchBirthModel::noReminder(), BatchBirthModel::solarReminder(), BatchBirthModel::lunarReminder()});
    choose("userDefField4", numbers(0, 18));
    choose("CnBirthYear", numbers(Clock::today().year(), 1901));
    choose("CnBirthMonth", numbers(0, 12));
    choose("CnBirthDay", numbers(1, 30));
    QApplication::restoreOverrideCursor();
    showCount();
    if (!ok)
        Msg::error(QStringLiteral("无法读取客户资料。\n\r\n\r") + m_model->lastError());
}

void TFBatchBirth::showCount()
{
    lblCount->setText(QStringLiteral("记录数：") + QString::number(m_model->rowCount()));
}

void TFBatchBirth::commitOpenEditor()
{
    QTableView* view = DBGE_List->view();
    if (QWidget* editor = view->indexWidget(view->currentIndex())) {
        QMetaObject::invokeMethod(view, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(view, "closeEditor", Q_ARG(QWidget*, editor),
            Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
}

void TFBatchBirth::leadClick()
{
    commitOpenEditor();
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("inputLead"));
    input.setWindowTitle(QStringLiteral("批量赋值"));
    input.setLabelText(QStringLiteral("请输入提前提醒的天数(0-18)"));
    if (input.exec() == QDialog::Accepted)
        leadDays(input.textValue());
}

bool TFBatchBirth::leadDays(const QString& answer)
{
    const QString text = answer.trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    const int days = text.toInt(&ok);
    if (!ok || days < 0 || days > 18) {
        Msg::warning(QStringLiteral("请输入0-18之间的数字！"));
        return false;
    }
    m_model->setAllLeads(days);
    return true;
}

bool TFBatchBirth::saveClick()
{
    commitOpenEditor();
    const int total = m_model->rowCount();
    QPointer<TfrmShowProgress> progress;
    if (total >= kProgressFrom) {
        progress = new TfrmShowProgress(this);
        progress->setWindowModality(Qt::ApplicationModal);
        progress->STtitle->setText(QStringLiteral("正在保存生日提醒，请稍候..."));
        progress->PB_status->setRange(0, total);
        progress->Bcancel->setEnabled(true);
        progress->show();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const BatchBirthModel::SaveResult result = m_model->save(ShortDateFormat::get(), [&](int done, int all) {
        if (!progress)
            return true;
        progress->PB_status->setValue(done);
        progress->STprompt->setText(QStringLiteral("%1/%2").arg(done).arg(all));
        QCoreApplication::processEvents();
        return !progress->getIsCancel();
    });
    QApplication::restoreOverrideCursor();
    if (progress)
        progress->close();
    if (result.cancelled) {
        Msg::info(QStringLiteral("已取消保存，没有修改任何客户资料。"));
        return false;
    }
    if (!result.ok) {
        Msg::error(QStringLiteral("保存出错。\r\n") + result.error);
        return false;
    }
    DM_ADOConn->CustomersWritten();
    Msg::info(QStringLiteral("保存完成！"));
    BB_Save->setEnabled(false);
    setModalResult(mrOk);
    return true;
}
