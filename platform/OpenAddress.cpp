#include "platform/OpenAddress.h"

#include "platform/logic/MessageService.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

namespace OpenAddress {

bool open(const QUrl& address)
{
    const bool file = address.isLocalFile();
    const QString shown = file ? QDir::toNativeSeparators(address.toLocalFile()) : address.toString();
    if (file && !QFileInfo::exists(address.toLocalFile())) {
        Msg::warning(QStringLiteral("找不到文件：") + shown);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool opened = QDesktopServices::openUrl(address);
    QApplication::restoreOverrideCursor();
    if (!opened) {
        Msg::warning(file
                ? QStringLiteral("无法打开文件：") + shown + QStringLiteral("\n请确认电脑上装有能打开这类文件的程序。")
                : QStringLiteral("无法打开网址：") + shown
                    + QStringLiteral("\n请确认电脑上装有网页浏览器，或把网址复制到浏览器中打开。"));
    }
    return opened;
}

} // namespace OpenAddress
