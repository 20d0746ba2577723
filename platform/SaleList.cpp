#include "platform/SaleList.h"

#include "platform/logic/AppInfo.h"

#include <QFileInfo>

const QString TFSaleList::kFileName = QStringLiteral("saleName.ini");

TFSaleList::TFSaleList(QWidget* owner)
    : PickListEditor(10, QStringLiteral("无法保存员姓名。\n\r\n\r保存出错。"), owner)
{
    setObjectName(QStringLiteral("TFSaleList"));
    setWindowTitle(QStringLiteral("业务员姓名列表"));
    setFileName(AppInfo::appFile(kFileName));
}

int TFSaleList::editComboList(QWidget* owner, QComboBox* combo)
{
    auto* editor = new TFSaleList(owner);
    const QString path = editor->fileName();
    const int result = editor->ShowModal();
    if (result == mrOk && QFileInfo::exists(path))
        loadItems(combo, path);
    return result;
}
