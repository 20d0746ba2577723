/*
 * Locks a database file through a connection of its own, from the constructor until release() or
 * the destructor.
 */
#include "tests/support/HeldFile.h"

#include "platform/logic/Database.h"

namespace {
const QString kConnection = QStringLiteral("heldByAnotherProgram");
} // namespace

HeldFile::HeldFile(const QString& file)
{
    // The chain stops at the first step that fails, so m_held is true only once the update has run
    // inside the transaction.
    m_held = Db::open(kConnection, file, Db::OpenMode::ReadWrite)
        && Db::exec(Db::connection(kConnection), QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"))
        && Db::exec(Db::connection(kConnection), QStringLiteral("BEGIN EXCLUSIVE"))
        && Db::exec(Db::connection(kConnection), QStringLiteral("update S_DBInfo set UserDefField1 = 'x'"));
}

HeldFile::~HeldFile()
{
    release();
}

void HeldFile::release()
{
    if (m_held)
        Db::exec(Db::connection(kConnection), QStringLiteral("ROLLBACK"));
    m_held = false;
    // In exclusive locking mode SQLite keeps its lock after the rollback; closing the connection
    // gives it up.
    Db::close(kConnection);
}
