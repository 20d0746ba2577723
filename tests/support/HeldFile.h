#pragma once

#include <QString>

/** Another program holding a database file exclusively (a write transaction in exclusive locking mode) while it lives.
 */
class HeldFile
{
public:
    explicit HeldFile(const QString& file);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool isHeld() const { return m_held; }
    /// Gives the file back.
    void release();

private:
    bool m_held = false;
};
