/*
 * Keeps a yes/no default as the presence of a file in the application folder, with no value read
 * from inside it. setBuyOrPay picks the sales or the purchase file and preselects the matching
 * button, and confirmClick then creates or deletes that file to fit the choice. The two static
 * functions test for the same files without a dialog, so writer and readers share the names below.
 */
#include "shop/SaveConfirm.h"

#include "platform/logic/IniFile.h"
#include "shop/ShopContext.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString kSaleFile = QStringLiteral("DefaultPay.ini");
const QString kBuyFile = QStringLiteral("DefaultBuy.ini");
} // namespace

TFSaveConfirm::TFSaveConfirm(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFSaveConfirm"));
    setWindowTitle(QStringLiteral("收款设置"));
    rbFirst = new QRadioButton(QStringLiteral("默认已收款"), this);
    rbFirst->setObjectName(QStringLiteral("rbFirst"));
    rbSecond = new QRadioButton(QStringLiteral("默认未收款"), this);
    rbSecond->setObjectName(QStringLiteral("rbSecond"));
    rbFirst->setChecked(true);
    auto* ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("BB_OK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("BB_Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rbFirst);
    layout->addWidget(rbSecond);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        if (confirmClick())
            setModalResult(mrOk);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    // Sets up the sales case at once, so that m_file has a name even when the caller leaves out
    // setBuyOrPay.
    setBuyOrPay(0);
}

void TFSaveConfirm::setBuyOrPay(int AFlag)
{
    if (AFlag != 0) {
        m_file = kBuyFile;
        setWindowTitle(QStringLiteral("入库登记默认是否已经付款"));
        rbFirst->setText(QStringLiteral("默认已付款"));
        rbSecond->setText(QStringLiteral("默认未付款"));
    } else {
        m_file = kSaleFile;
    }
    // The disk is the only source of the preselection: file present checks the second button, file
    // absent the first.
    const bool exists = QFileInfo::exists(ShopContext::appPath() + m_file);
    rbSecond->setChecked(exists);
    rbFirst->setChecked(!exists);
}

bool TFSaveConfirm::confirmClick()
{
    const QString path = ShopContext::appPath() + m_file;
    bool ok = true;
    if (rbSecond->isChecked()) {
        // A file that is already there stays untouched. The key and value written merely give the
        // new file some content.
        if (!QFileInfo::exists(path))
            ok = IniFile(path).writeInteger(QStringLiteral("A"), QStringLiteral("B"), 0);
    } else if (QFileInfo::exists(path)) {
        ok = QFile::remove(path);
    }
    // Returning false keeps the dialog open, because the OK handler sets the modal result only
    // after true.
    if (!ok) {
        Msg::error(QStringLiteral("无法修改文件：") + path);
        return false;
    }
    Msg::info(QStringLiteral("设置完成！"));
    return true;
}

bool TFSaveConfirm::salesStartUnpaid(const QString& appPath)
{
    return QFileInfo::exists(appPath + kSaleFile);
}

bool TFSaveConfirm::purchasesStartUnpaid(const QString& appPath)
{
    return QFileInfo::exists(appPath + kBuyFile);
}
