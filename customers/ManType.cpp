/*
 * Maintains the rows of S_CustomType through two windows: a list of the types, and an editor for
 * one row that the list creates anew for an add or a change. The editor writes to the database
 * itself; its modal result tells the list whether to read again, and its typeId tells which row to
 * select after an add. Both windows work on the connection that db() returns. The list sets
 * m_changed after a successful write and derives its own close result from it. An editor has to go
 * through EditState or appendClick first, because its edits start disabled and a save without
 * either does nothing.
 */
#include "customers/ManType.h"

#include "core/logic/UnitDM.h"
#include "platform/DataGrid.h"
#include "platform/SingleLine.h"
#include "platform/logic/Database.h"
#include "platform/logic/PagedQueryModel.h"

#include <QDoubleValidator>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QVBoxLayout>

QPointer<TFManType> FManType;
QPointer<TFEditType> FEditType;

namespace {
QSqlDatabase db()
{
    return DM_ADOConn->ADOConn();
}

const QString kSaveFailed = QStringLiteral("无法保存。\n\r\n\r保存出错。");

// Auto-default is switched off because an auto-default button in a dialog is pressed by Enter, so
// Enter in an edit could save or close by accident.
QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------

TFEditType::TFEditType(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFEditType"));
    setWindowTitle(QStringLiteral("客户类型编辑"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Takes the member pointer by reference, so one call both creates the edit and stores it. The
    // edit stays disabled until clearFields enables it, which keeps the user from typing before a
    // row is loaded or an add is begun.
    const auto field = [&](QLineEdit*& edit, const char* name, const QString& caption, int length) {
        edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(length);
        SingleLine::guard(edit);
        edit->setEnabled(false);
        form->addRow(caption, edit);
    };
    // A customer holds the type's name in a column of 16 characters.
    field(edtCustomType, "edtCustomType", QStringLiteral("客户类型"), 16);
    field(edtFee, "edtFee", QStringLiteral("费用"), 20);
    field(edtRemark, "edtRemark", QStringLiteral("备注"), 255);
    // Two decimals match the way EditState prints the fee. Standard notation keeps out exponents
    // such as 1e5. Unfinished input like a lone minus sign still passes the validator as
    // intermediate, so saveClick checks the number again.
    auto* validator = new QDoubleValidator(-1e12, 1e12, 2, edtFee);
    validator->setNotation(QDoubleValidator::StandardNotation);
    edtFee->setValidator(validator);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BB_Append = button(this, "BB_Append", QStringLiteral("新增(&A)"));
    BB_Save = button(this, "BB_Save", QStringLiteral("保存(&S)"));
    BB_Close = button(this, "BB_Close", QStringLiteral("关闭(&X)"));
    buttons->addWidget(BB_Append);
    buttons->addWidget(BB_Save);
    buttons->addWidget(BB_Close);
    layout->addLayout(buttons);

    connect(BB_Append, &QPushButton::clicked, this, &TFEditType::appendClick);
    connect(BB_Save, &QPushButton::clicked, this, &TFEditType::saveClick);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
}

void TFEditType::clearFields()
{
    for (QLineEdit* edit : {edtCustomType, edtFee, edtRemark}) {
        edit->clear();
        edit->setEnabled(true);
    }
}

// The id arrives as text. Text that is no number gives false, as does an id without a row; a
// message appears just when the query itself left an error. The fields and m_typeId change after
// the row is found, so a failed load leaves them untouched. Adding is not offered here, hence the
// hidden button.
bool TFEditType::EditState(const QString& NationFromId)
{
    bool isNumber = false;
    const int id = NationFromId.trimmed().toInt(&isNumber);
    QString error;
    QSqlQuery q = Db::query(
        db(), QStringLiteral("select CustomType, fee, remark from S_CustomType where TypeId = ?"), {id}, &error);
    BB_Append->hide();
    if (!isNumber || !q.next()) {
        if (!error.isEmpty())
            Msg::error(QStringLiteral("无法读取客户类型。\n\r\n\r") + error);
        return false;
    }
    clearFields();
    m_typeId = id;
    m_appending = false;
    edtCustomType->setText(q.value(0).toString());
    // NULL becomes an empty edit and a stored zero becomes "0.00", so the two stay distinct; 12.5
    // is shown as "12.50". saveClick turns the empty edit back into NULL.
    edtFee->setText(q.value(1).isNull() ? QString() : QString::number(q.value(1).toDouble(), 'f', 2));
    edtRemark->setText(q.value(2).toString());
    return true;
}

// Leaves m_typeId alone until the insert has succeeded; m_appending alone decides between insert
// and update.
void TFEditType::appendClick()
{
    clearFields();
    m_appending = true;
    edtCustomType->setFocus();
}

void TFEditType::saveClick()
{
    // Neither a loaded row nor an add in progress: there is nothing to write to.
    if (!m_appending && m_typeId < 0)
        return;
    const QString feeText = edtFee->text().trimmed();
    bool feeOk = true;
    // The C locale reads the decimal point that EditState writes, whatever the system locale is.
    // Empty text skips the parse and leaves feeOk true; the 0.0 is a filler, since NULL is stored
    // in that case.
    const double fee = feeText.isEmpty() ? 0.0 : QLocale::c().toDouble(feeText, &feeOk);
    if (!feeOk) {
        Msg::error(kSaveFailed);
        return;
    }
    const QVariantList values {
        edtCustomType->text(), feeText.isEmpty() ? QVariant() : QVariant(fee), edtRemark->text()};
    QString error;
    if (m_appending) {
        if (!Db::exec(db(), QStringLiteral("insert into S_CustomType (CustomType, fee, remark) values (?, ?, ?)"),
                values, &error)) {
            Msg::error(kSaveFailed);
            return;
        }
        // SQLite keeps the last rowid per connection, so it must be read on the same connection
        // and before another insert. With the id known and m_appending off, a further save from
        // this editor updates the new row instead of inserting a second one.
        m_typeId = Db::scalar(db(), QStringLiteral("select last_insert_rowid()")).toInt();
        m_appending = false;
    } else {
        if (!Db::exec(db(),
                QStringLiteral("update S_CustomType set CustomType = ?, fee = ?, remark = ? where TypeId = ?"),
                values + QVariantList {m_typeId}, &error)) {
            Msg::error(kSaveFailed);
            return;
        }
    }
    Msg::info(QStringLiteral("保存完成！"));
    setModalResult(mrOk);
}

// ---------------------------------------------------------------------------------------------------------------

TFManType::TFManType(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFManType"));
    setWindowTitle(QStringLiteral("维护客户类型"));
    resize(520, 380);
    auto* layout = new QVBoxLayout(this);
    m_model = new PagedQueryModel(this);
    m_model->setTitle(QStringLiteral("CustomType"), QStringLiteral("客户类型"));
    m_model->setTitle(QStringLiteral("fee"), QStringLiteral("费用"));
    m_model->setTitle(QStringLiteral("remark"), QStringLiteral("备注"));
    m_model->setFormat(QStringLiteral("fee"), PagedQueryModel::Format::Money);
    m_model->setDefaultOrder(QStringLiteral("TypeId"));
    DBGE_Type = new DataGrid(this);
    DBGE_Type->setObjectName(QStringLiteral("DBGE_Type"));
    DBGE_Type->setModel(m_model);
    layout->addWidget(DBGE_Type, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BB_Append = button(this, "BB_Append", QStringLiteral("新增(&A)"));
    BB_Edit = button(this, "BB_Edit", QStringLiteral("修改(&E)"));
    BB_Delete = button(this, "BB_Delete", QStringLiteral("删除(&D)"));
    BB_Close = button(this, "BB_Close", QStringLiteral("关闭(&C)"));
    for (QPushButton* b : {BB_Append, BB_Edit, BB_Delete, BB_Close})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(BB_Append, &QPushButton::clicked, this, &TFManType::appendClick);
    connect(BB_Edit, &QPushButton::clicked, this, &TFManType::editClick);
    connect(DBGE_Type, &DataGrid::rowDoubleClicked, this, &TFManType::editClick);
    connect(BB_Delete, &QPushButton::clicked, this, &TFManType::deleteClick);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(closeResult()); });
    openList(-1);
}

// Reads the list again and puts the cursor on the given type. With -1, or an id that is not found,
// the first row is taken; an empty table gets no current row. After a failed query the message is
// shown and the selection is not touched.
void TFManType::openList(int currentTypeId)
{
    if (!m_model->setQuery(db(), QStringLiteral("select TypeId, CustomType, fee, remark from S_CustomType"), {},
            QStringLiteral("TypeId"))) {
        Msg::error(QStringLiteral("无法读取客户类型。\n\r\n\r") + m_model->lastError());
        return;
    }
    // The id is selected and hidden, not left out, because editing, deleting and finding a row
    // again depend on it.
    DBGE_Type->setColumnHidden(QStringLiteral("TypeId"), true);
    const int row = currentTypeId >= 0 ? m_model->findRow(QStringLiteral("TypeId"), currentTypeId) : -1;
    if (m_model->rowCount() > 0)
        DBGE_Type->setCurrentRow(row >= 0 ? row : 0);
}

int TFManType::closeResult() const
{
    return m_changed ? mrOk : mrCancel;
}

void TFManType::appendClick()
{
    auto* editor = new TFEditType(this);
    FEditType = editor;
    // The editor must outlive its own closing: typeId is read after ShowModal returns, and the
    // delete below is what ends it. FEditType is a QPointer and turns null with that delete.
    editor->setFreeOnClose(false);
    editor->setWindowTitle(QStringLiteral("添加会员类型"));
    editor->appendClick();
    const bool saved = editor->ShowModal() == mrOk;
    const int id = editor->typeId();
    delete editor;
    if (!saved)
        return;
    m_changed = true;
    openList(id);
}

void TFManType::editClick()
{
    const int row = DBGE_Type->currentRow();
    if (row < 0 || row >= m_model->rowCount())
        return;
    const int id = m_model->value(row, QStringLiteral("TypeId")).toInt();
    auto* editor = new TFEditType(this);
    FEditType = editor;
    editor->setFreeOnClose(false);
    editor->setWindowTitle(QStringLiteral("修改客户类型"));
    // The modal window is skipped when the row cannot be loaded, for example because it was
    // deleted since the list was read. The list is then left as it was.
    const bool loaded = editor->EditState(QString::number(id));
    const bool saved = loaded && editor->ShowModal() == mrOk;
    delete editor;
    if (!saved)
        return;
    m_changed = true;
    openList(id);
}

void TFManType::deleteClick()
{
    const int current = DBGE_Type->currentRow();
    if (current < 0 || current >= m_model->rowCount())
        return;
    if (!Msg::question(QStringLiteral("确定要删除所选记录吗？")))
        return;
    // The ids are gathered before the first delete, so the loop below works from TypeIds and not
    // from grid rows.
    QVariantList ids;
    for (int row : DBGE_Type->rowsToActOn())
        ids << m_model->value(row, QStringLiteral("TypeId"));
    // All the chosen types go, or none. Customers keep their type's name.
    Db::Transaction transaction(db());
    QString error = transaction.error();
    bool ok = transaction.isActive();
    // The first failure ends the loop. With three types chosen and the second one failing, the
    // third is not tried and the rollback brings the first one back. A transaction that did not
    // start makes ok false beforehand, so nothing is deleted.
    for (const QVariant& id : std::as_const(ids)) {
        if (!ok)
            break;
        ok = Db::exec(db(), QStringLiteral("delete from S_CustomType where TypeId = ?"), {id}, &error);
    }
    if (ok && !transaction.commit()) {
        ok = false;
        error = transaction.error();
    }
    if (!ok) {
        transaction.rollback();
        Msg::error(QStringLiteral("无法删除客户类型。\n\r\n\r") + error);
        // Reads the table again, so the grid shows what is stored after the failure. m_changed is
        // not set on this path.
        openList(-1);
        return;
    }
    m_changed = true;
    openList(-1);
}
