#include "platform/HowSendList.h"

#include "platform/logic/AppInfo.h"
#include "platform/logic/PickList.h"

#include <QFileInfo>

TFHowSendList::TFHowSendList(QWidget* owner)
    : PickListEditor(20, QStringLiteral("无法保存数据。\n\r\n\r保存出错。"), owner)
{
    setObjectName(QStringLiteral("TFHowSendList"));
    setWindowTitle(QStringLiteral("维护列表"));
}

int TFHowSendList::editComboList(QWidget* owner, QComboBox* combo, const QString& fileName, const QString& caption)
{
    auto* editor = new TFHowSendList(owner);
    editor->setFileName(AppInfo::appFile(fileName));
    const QString path = editor->fileName();
    editor->setWindowTitle(caption);
    const int result = editor->ShowModal();
    if (result == mrOk && QFileInfo::exists(path))
        loadItems(combo, path);
    return result;
}
