/*
 * Searches the providers and shows the hits in a grid, where they can be edited, deleted, exported
 * or picked. queryClick() copies the search boxes to m_search; run() builds the query from
 * m_search, arranges the columns and can go back to a given provider. Adding, editing, deleting
 * and importing call run() afterwards, so they repeat the last search made and not what has been
 * typed since. When the parent is a ProviderPickTarget, a double click hands it the id and closes
 * the window instead of opening the editor.
 */
#include "shop/ManProvider.h"

#include "platform/DataGrid.h"
#include "platform/logic/PagedQueryModel.h"
#include "shop/EditProvider.h"
#include "shop/ImportProvider.h"
#include "shop/ProviderPickTarget.h"
#include "shop/ShopContext.h"
#include "shop/ShopWidgets.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

QPointer<TFManProvider> FManProvider;

using ShopWidgets::button;

TFManProvider::TFManProvider(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFManProvider"));
    setWindowTitle(QStringLiteral("供应商信息维护"));
    FManProvider = this;
    resize(1000, 600);
    const auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    edtName = box("edtName");
    edtLink = box("edtLink");
    edtPhone = box("edtPhone");
    edtWhatSale = box("edtWhatSale");
    edtAddress = box("edtAddress");
    edtRemark = box("edtRemark");
    BB_Query = button(this, "BB_Query", QStringLiteral("查询"));
    auto* filters = new QGridLayout;
    const QList<QPair<QString, QLineEdit*>> boxes {{QStringLiteral("供应商名称"), edtName},
        {QStringLiteral("联系人"), edtLink}, {QStringLiteral("手机或电话"), edtPhone},
        {QStringLiteral("主营产品"), edtWhatSale}, {QStringLiteral("单位地址"), edtAddress},
        {QStringLiteral("备注"), edtRemark}};
    for (int i = 0; i < boxes.size(); ++i) {
        // Three pairs of label and box go in a row: i = 4 lands in row 1, columns 2 and 3. The
        // pairs fill columns 0 to 5, so the query button takes column 6 across both rows.
        filters->addWidget(new QLabel(boxes[i].first, this), i / 3, (i % 3) * 2);
        filters->addWidget(boxes[i].second, i / 3, (i % 3) * 2 + 1);
        // Enter in a search box runs the search.
        connect(boxes[i].second, &QLineEdit::returnPressed, this, &TFManProvider::queryClick);
    }
    filters->addWidget(BB_Query, 0, 6, 2, 1);

    m_model = new PagedQueryModel(this);
    m_model->setObjectName(QStringLiteral("ADOQ_Provider"));
    for (const Providers::Column& c : Providers::columns())
        m_model->setTitle(c.name, c.title);
    m_model->setDefaultOrder(Providers::order());
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    // Lets the user select several rows, which deleteClick() then deletes in one go.
    DBGE_List->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(DBGE_List, &DataGrid::rowDoubleClicked, this, &TFManProvider::rowChosen);

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* append = button(this, "BB_Append", QStringLiteral("新增(&A)"));
    auto* edit = button(this, "BB_Edit", QStringLiteral("修改(&E)"));
    auto* remove = button(this, "BB_Delete", QStringLiteral("删除(&D)"));
    auto* exportButton = button(this, "BB_Export", QStringLiteral("导出(&E)"));
    auto* import = button(this, "BB_Import", QStringLiteral("导入(&I)"));
    auto* closeButton = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount);
    bottom->addStretch();
    for (QPushButton* b : {append, edit, remove, exportButton, import, closeButton})
        bottom->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(bottom);

    connect(BB_Query, &QPushButton::clicked, this, &TFManProvider::queryClick);
    connect(append, &QPushButton::clicked, this, &TFManProvider::appendClick);
    connect(edit, &QPushButton::clicked, this, &TFManProvider::editClick);
    connect(remove, &QPushButton::clicked, this, &TFManProvider::deleteClick);
    connect(exportButton, &QPushButton::clicked, this, &TFManProvider::exportClick);
    connect(import, &QPushButton::clicked, this, &TFManProvider::importClick);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(); });
    run();
}

TFManProvider::~TFManProvider()
{
    // A newer window may have taken the pointer, which must then stay.
    if (FManProvider == this)
        FManProvider = nullptr;
}

int TFManProvider::providerIdAt(int row) const
{
    return m_model->value(row, QStringLiteral("GProviderID")).toInt();
}

// A keepId above 0 selects that provider once the rows are loaded; with 0 no row is looked for.
void TFManProvider::run(int keepId)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Providers::Statement s = Providers::select(m_search);
    const bool ok = m_model->setQuery(ShopContext::db(), s.sql, s.values, QStringLiteral("GProviderID"));
    // Restored before a failed query is reported, so that the message box does not appear under
    // the wait cursor.
    QApplication::restoreOverrideCursor();
    if (!ok)
        Msg::plain(m_model->lastError());
    // The 18 columns of the book; the key and the spare columns stay out of sight.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString field = m_model->fieldName(c);
        bool shown = false;
        for (const Providers::Column& column : Providers::columns())
            shown = shown || field.compare(column.name, Qt::CaseInsensitive) == 0;
        DBGE_List->view()->setColumnHidden(c, !shown);
    }
    // In the order of the list's titles.
    auto* header = DBGE_List->view()->horizontalHeader();
    int visual = 0;
    // The visual position is asked for anew each time, since a move shifts other sections. With
    // the fields key, A, B and the titles A, B, first A goes from 1 to 0, then B, still at 2, goes
    // to 1, which leaves the key last. A title without a field in the result uses up no position.
    for (const Providers::Column& column : Providers::columns()) {
        const int logical = m_model->columnOfField(column.name);
        if (logical >= 0)
            header->moveSection(header->visualIndex(logical), visual++);
    }
    for (const auto& [field, width] : {std::pair {"GProviderName", 200}, {"GTel", 120}, {"GMobileNo", 110},
             {"GProviderAdd", 200}, {"GRemark", 160}, {"GBankID", 170}, {"GbankCard", 170}}) {
        const int column = m_model->columnOfField(QString::fromLatin1(field));
        if (column >= 0 && !m_widthsSet)
            DBGE_List->view()->setColumnWidth(column, width);
    }
    // Set after the loop, as setting it inside would give a width to the first column only. Later
    // searches then keep the widths the user has dragged, while a query that yields no columns
    // leaves the widths to the next run.
    m_widthsSet = m_widthsSet || m_model->columnCount() > 0;
    if (keepId > 0)
        MyLocateRec(QString::number(keepId));
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
}

void TFManProvider::queryClick()
{
    m_search.name = edtName->text();
    m_search.link = edtLink->text();
    m_search.phone = edtPhone->text();
    m_search.whatSale = edtWhatSale->text();
    m_search.address = edtAddress->text();
    m_search.remark = edtRemark->text();
    run();
}

// Text that is no number is ignored. After an add the new provider may not match the last search,
// and then it is not selected.
void TFManProvider::MyLocateRec(const QString& sKeyID)
{
    bool ok = false;
    const int id = sKeyID.toInt(&ok);
    if (!ok)
        return;
    const int row = m_model->findRow(QStringLiteral("GProviderID"), id);
    if (row >= 0)
        DBGE_List->setCurrentRow(row);
}

void TFManProvider::appendClick()
{
    auto* editor = new TFEditProvider(this);
    // The editor must outlive its closing, because providerId() is read from it afterwards.
    editor->setFreeOnClose(false);
    editor->setWindowTitle(QStringLiteral("编辑供应商信息"));
    editor->appendClick();
    const bool saved = editor->ShowModal() == mrOk;
    const int id = editor->providerId();
    delete editor;
    if (!saved)
        return;
    m_result = mrOk;
    run(id);
}

void TFManProvider::editClick()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int id = providerIdAt(row);
    auto* editor = new TFEditProvider(this);
    // A provider that cannot be loaded leads to a fresh list. An editor that was never shown is
    // never closed either, so it is deleted by hand.
    if (!editor->EditState(QString::number(id))) {
        delete editor;
        run();
        return;
    }
    if (editor->ShowModal() != mrOk)
        return;
    m_result = mrOk;
    run(id);
}

void TFManProvider::rowChosen()
{
    const int row = DBGE_List->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The id is handed over before setModalResult() ends the dialog, so the target has it by the
    // time ShowModal() returns.
    if (auto* target = dynamic_cast<ProviderPickTarget*>(parentWidget())) {
        target->SetProviderId(QString::number(providerIdAt(row)));
        m_result = mrOk;
        setModalResult(mrOk);
        return;
    }
    editClick();
}

void TFManProvider::deleteClick()
{
    const int current = DBGE_List->currentRow();
    if (current < 0 || current >= m_model->rowCount())
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    // The ids are read before the delete and the reload, while the row numbers still match the
    // list.
    QList<int> ids;
    for (const int row : DBGE_List->rowsToActOn())
        ids << providerIdAt(row);
    const Providers::DeleteResult r = Providers::remove(ShopContext::db(), ids);
    if (!r.ok) {
        Msg::error(QStringLiteral("无法删除。\n\r\n\r") + r.error);
        return;
    }
    // A refusal is not a failure, as this point is reached only with r.ok set. With three
    // providers chosen and one refused, the user sees one warning and then the count of those
    // deleted.
    for (const QString& name : r.refused)
        Msg::warning(QStringLiteral("该供应商:") + name + QStringLiteral("已经有供货记录，不能删除！"));
    if (r.deleted > 0) {
        m_result = mrOk;
        Msg::info(QStringLiteral("共删除%1条记录。").arg(r.deleted));
    }
    run();
    // The row may no longer exist: of 10 rows with row 9 current, deleting 3 leaves 7, and min(9,
    // 6) selects row 6.
    DBGE_List->setCurrentRow(std::min(current, m_model->rowCount() - 1));
}

void TFManProvider::exportClick()
{
    DBGE_List->exportWithDialog(QStringLiteral("Excel文件(*.xlsx)|*.xlsx"));
}

void TFManProvider::importClick()
{
    auto* import = new TFImportProvider(nullptr);
    // Only an import that ends with mrOk reloads the list. run() gets no id, as an import has no
    // single provider to go back to.
    if (import->ShowModal() != mrOk)
        return;
    m_result = mrOk;
    run();
}
