/*
 * Shows a saved customer list in an editable table and sends it to a phone's contacts. The
 * constructor fills the table from the list file, and SetWinPB() must then set the phone kind,
 * since uploadClick() does nothing for kinds other than 3. An upload first downloads the phone's
 * contacts, removes the table rows found there, asks the user and sends what is left. The table
 * model is the only store of the rows: edits and removals happen in it, and rows() reads it back
 * at each step.
 */
#include "messaging/uploadNokiaPB.h"

#include "core/logic/UnitDM.h"
#include "customers/logic/PhoneBookUpload.h"
#include "messaging/PhoneTransferSteps.h"
#include "messaging/logic/PhoneImports.h"
#include "messaging/logic/PhoneProtocol.h"
#include "platform/DataGrid.h"
#include "platform/ShowProgress.h"
#include "platform/logic/Clock.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/Registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Holds the day of the last complete upload, under UPSETUP/LASTDAY.
const QString kLastUpFile = QStringLiteral("lastup.ini");

// The columns in the order of the window, with the field each one shows.
const std::pair<int, const char*> kColumns[] = {
    {PhoneRecords::CustomName, "姓名"},
    {PhoneRecords::Position, "职务"},
    {PhoneRecords::CompanyName, "单位名称"},
    {PhoneRecords::MobileNo, "手机号码"},
    {PhoneRecords::NomalTel, "常用电话"},
    {PhoneRecords::State, "省份"},
    {PhoneRecords::City, "城市"},
    {PhoneRecords::Street, "地址"},
    {PhoneRecords::WorkTel, "公司电话"},
    {PhoneRecords::HomeTel, "家庭电话"},
    {PhoneRecords::CustomFax, "常用传真"},
    {PhoneRecords::Notes, "特别关注与登记日期"},
    {PhoneRecords::Nickname, "昵称"},
    {PhoneRecords::Birthday, "生日"},
    {PhoneRecords::Email, "电子邮件"},
    {PhoneRecords::Web, "网址"},
};

} // namespace

// Builds the window and loads the list once; the file is not read again while the window lives.
TFuploadNokiaPB::TFuploadNokiaPB(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFuploadNokiaPB"));
    setWindowTitle(QStringLiteral("将客户资料上传到手机"));
    resize(900, 560);
    m_model = new QStandardItemModel(0, int(std::size(kColumns)), this);
    // A model column has the same index as its entry in kColumns; filling the rows and rows() both
    // depend on that.
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, QString::fromUtf8(kColumns[c].second));
    DBGE_List = new DataGrid(this);
    DBGE_List->setObjectName(QStringLiteral("DBGE_List"));
    DBGE_List->setModel(m_model);
    // The user may correct values before they go to the phone.
    DBGE_List->view()->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblLastUp = new QLabel(this);
    lblLastUp->setObjectName(QStringLiteral("lblLastUp"));
    BB_Upload = new QPushButton(QStringLiteral("开始上传到手机"), this);
    BB_Upload->setObjectName(QStringLiteral("BB_Upload"));
    BB_Close = new QPushButton(QStringLiteral("关闭(&C)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));
    connect(BB_Upload, &QPushButton::clicked, this, &TFuploadNokiaPB::uploadClick);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCount);
    buttons->addWidget(lblLastUp);
    buttons->addStretch();
    buttons->addWidget(BB_Upload);
    buttons->addWidget(BB_Close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGE_List, 1);
    layout->addLayout(buttons);

    const QString folder = DM_ADOConn->getApplicationPath();
    // Without the file the label stays empty, as before the first complete upload.
    const IniFile lastUp(folder + kLastUpFile);
    if (lastUp.fileExists())
        lblLastUp->setText(
            QStringLiteral("上次上传时间：") + lastUp.readString(QStringLiteral("UPSETUP"), QStringLiteral("LASTDAY")));
    const PhoneRecords::ContactFile list = PhoneRecords::readUploadList(folder + PhoneBookUpload::kFileName);
    for (const PhoneRecords::Contact& c : list.contacts) {
        QList<QStandardItem*> row;
        for (const auto& [field, title] : kColumns)
            row << new QStandardItem(c[field]);
        m_model->appendRow(row);
    }
    showCount();
}

TFuploadNokiaPB::~TFuploadNokiaPB() = default;

// Sets the phone kind, which stays 0 until this is called. The two hidden columns are named by
// their titles and remain in the model, so rows() still returns their values.
void TFuploadNokiaPB::SetWinPB(int mobileType)
{
    m_mobileType = mobileType;
    if (mobileType != 3)
        return;
    DBGE_List->setColumnHidden(QStringLiteral("常用电话"), true);
    DBGE_List->setColumnHidden(QStringLiteral("生日"), true);
    // Counting from 0, column 10 is the CustomFax entry of kColumns; inserting an entry before it
    // would rename the wrong column.
    m_model->setHeaderData(10, Qt::Horizontal, QStringLiteral("工作传真"));
}

// Not tied to the model's signals, so it has to be called after each change in the number of rows.
void TFuploadNokiaPB::showCount()
{
    lblCount->setText(QStringLiteral("记录数：%1").arg(m_model->rowCount()));
}

// Rebuilds the contacts from the cells, trimmed, in table order. Each cell must hold an item,
// which the constructor ensures by filling all columns. An index into the result is also a model
// row, which uploadClick() uses to remove duplicates.
QList<PhoneRecords::Contact> TFuploadNokiaPB::rows() const
{
    QList<PhoneRecords::Contact> out;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        PhoneRecords::Contact c;
        for (int col = 0; col < int(std::size(kColumns)); ++col)
            c[kColumns[col].first] = m_model->item(r, col)->text().trimmed();
        out << c;
    }
    return out;
}

// Runs the whole upload, with each step able to end it: address, download, comparison, question,
// sending. Nothing is sent before the user agrees to the question.
void TFuploadNokiaPB::uploadClick()
{
    if (m_mobileType != 3)
        return;
    PhoneTransferSteps::Request request = PhoneTransferSteps::phoneBookRequest();
    request.leastWaits = 0;
    request.mostPolls = 50;
    const QString ip = PhoneTransferSteps::requestTransfer(this, request);
    // An empty address means there is no phone to talk to, and the table is left as it was.
    if (ip.isEmpty())
        return;

    // The phone's contacts first, to leave out the customers it has.
    const PhoneTransferSteps::Downloaded got
        = PhoneTransferSteps::download(this, ip, PhoneProtocol::Transfer::PhoneBookDownload, {},
            QStringLiteral("正在检查手机通讯薄，请稍候(如果确定没有重复记录，可以点\"取消\")..."));
    int bad = 0;
    const QList<PhoneRecords::Contact> contacts
        = PhoneTransferSteps::parseEach(got.records, &PhoneRecords::parseContactLine, bad);
    const QString folder = DM_ADOConn->getApplicationPath();
    const QString file = folder + PhoneRecords::kPhoneBookFile;
    QString error;
    if (!PhoneRecords::writeContacts(file, contacts, &error))
        Msg::error(error);
    // A failed download ends the run before a row is removed.
    if (got.result.failed()) {
        Msg::warning(got.result.failureText(QStringLiteral("下载失败：")));
        return;
    }

    bool checked = false;
    int removed = 0;
    {
        auto* progress = new TfrmShowProgress(this);
        progress->STtitle->setText(QStringLiteral("正在检查手机通讯薄中已存在的记录，请稍候......"));
        progress->show();
        const PhoneRecords::ContactFile onPhone = PhoneRecords::readContacts(file);
        progress->hide();
        progress->deleteLater();
        switch (onPhone.status) {
        case PhoneRecords::ContactFile::Status::Read: {
            // Takes the edited rows, so a number corrected in the table is compared as corrected.
            const QList<int> doomed = PhoneImports::alreadyOnPhone(
                rows(), onPhone.contacts, PhoneNumbers::AreaCodeSet::fromFile(folder + QStringLiteral("city.xml")));
            // Removes from the end, so the indexes still to come stay valid. With rows 1 and 4 to
            // go, removing 1 first would move row 4 to 3. This relies on the list being ascending.
            for (auto it = doomed.crbegin(); it != doomed.crend(); ++it)
                m_model->removeRow(*it);
            removed = int(doomed.size());
            checked = true;
            break;
        }
        // No comparison was possible here or in the default case, yet the upload may go on:
        // `checked` stays false and the question below says so.
        case PhoneRecords::ContactFile::Status::Empty:
            Msg::warning(QStringLiteral("手机通讯录没有数据，无法检查重复记录！"));
            break;
        default:
            Msg::warning(QStringLiteral("手机通讯录数据格式有误，无法检查重复记录！"));
            break;
        }
    }
    showCount();
    // Counted after the removal: of 10 rows with 3 on the phone, the question names 3 as present
    // and 7 to send.
    const int m = m_model->rowCount();
    if (m == 0) {
        Msg::warning(QStringLiteral("有效记录数为0，请核对！"));
        return;
    }
    const QString question = checked
        ? QStringLiteral("列表中的客户在手机中已存在%1条。\r\n\r\n不重复的条数：%"
                         "2\r\n\r\n确定要将这些不重复的客户资料上传到手机通讯薄里吗？")
              .arg(removed)
              .arg(m)
        : QStringLiteral("检查手机中的重复记录出错。\r\n\r\n\r\n\r\n确定要将这%1条客户记录上传到手机通讯薄里吗？")
              .arg(m);
    if (!Msg::question(question))
        return;

    // Read again from the table, since the rows compared above included the duplicates. Removed
    // rows stay gone, so another click starts from the shorter list.
    QStringList lines;
    for (const PhoneRecords::Contact& c : rows())
        lines << PhoneRecords::uploadLine(c);
    const TransferResult sent
        = PhoneTransferSteps::upload(this, ip, lines, QStringLiteral("正在上传客户资料到手机联系人，请稍候......"));
    switch (sent.outcome) {
    case TransferResult::Outcome::Complete: {
        // Only a complete upload moves the date; the file and the label change together, so the
        // open window agrees with the next one.
        IniFile lastUp(folder + kLastUpFile);
        const QString today = Clock::today().toString(ShortDateFormat::get());
        lastUp.writeString(QStringLiteral("UPSETUP"), QStringLiteral("LASTDAY"), today);
        lblLastUp->setText(QStringLiteral("上次上传时间：") + today);
        Msg::info(QStringLiteral("上传完成。"));
        break;
    }
    case TransferResult::Outcome::Cancelled:
        // Stopped by the user: what went is said, and the day is not the day of a complete upload.
        Msg::info(QStringLiteral("已取消（已上传%1条）").arg(sent.done));
        break;
    case TransferResult::Outcome::Failed:
        Msg::warning(sent.failureText(QStringLiteral("上传失败：")));
        break;
    }
}
