#pragma once

#include <QString>
#include <QStringList>

/**
 * Serial ports as the device settings store them: "关闭", the older "COM1" … "COM100", or a device path
 * ("/dev/ttyUSB0", a pseudo-terminal of a simulator). "COMn" stands for the n-th serial port, /dev/ttyS(n−1).
 */
namespace PortNames {

QString closedName(); // "关闭"
/// The device to open for a stored name; empty when the port is not set (empty, "关闭", COM0, COM101, other text).
QString devicePath(const QString& stored);
/// True when both names stand for one device: "COM3" and "/dev/ttyS2", or a path and a symbolic link to it.
bool sameDevice(const QString& stored, const QString& other);
/// The names a settings box offers: "关闭", the ports the system lists, and the stored name when it is not among them.
QStringList offered(const QString& stored);

} // namespace PortNames
