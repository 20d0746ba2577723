#include "tests/messaging/CallFixture.h"

#include "core/MainUnit.h"
#include "core/logic/UnitDM.h"
#include "customers/EditPerson.h"
#include "customers/SearchPerson.h"
#include "followup/MySch.h"
#include "messaging/DialWindow.h"
#include "messaging/MessagingCommands.h"
#include "messaging/logic/CallRecording.h"
#include "platform/logic/Database.h"
#include "platform/logic/LockState.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

CallFixture::CallFixture() = default;

CallFixture::~CallFixture()
{
    // Deleting one window may delete another in the list. QPointer turns null when that happens,
    // and deleting null does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A combo box's drop-down list is a window with a parent: its box deletes it. Deleted apart, it would leave
        // the box pointing at freed memory when the box is hidden.
        if (!w->parentWidget() && w != FMainFrm && w != outbox() && w != FMySch)
            windows << w;
    }
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
    m_box.closeOutbox();
    // This also holds after a start() that failed early: the pointers are then null.
    delete FMainFrm.data();
    delete FMySch.data();
    TFMainFrm::clearCommands();
    TFEditPerson::setTelephone({});
    TFSearchPerson::clearWindows();
    DialWindow::setNetworkPhones({});
    CallRecording::setSource({}, {});
    LockState::setLocked(false);
    if (m_library.load()) {
        m_library.join();
        m_library.reset();
    }
}

bool CallFixture::start(const QString& equipment, const std::function<void()>& beforeOutbox)
{
    if (!m_box.start()) {
        m_error = m_box.error();
        return false;
    }
    if (!m_callerId.start()) {
        m_error = m_callerId.error();
        return false;
    }
    if (!m_library.load()) {
        m_error = m_library.error();
        return false;
    }
    m_library.reset();
    m_box.setDevice(
        phone().portPath(), QStringLiteral("常规"), m_callerId.portPath(), equipment, QStringLiteral("1200"));
    DM_ADOConn->setLogUser(1, QStringLiteral("管理员"));
    MessagingCommands::install();
    // No sound card here: a tone played in real time stands in for the line.
    CallRecording::setSource([] { return std::make_unique<ToneSource>(440, PcmSource::Format {}, 3600, 1.0); }, {});
    FMySch = new TFMySch;
    FMainFrm = new TFMainFrm;
    // The hook runs when the database and both windows exist but the outbox does not, so it can
    // change settings the outbox should find when it is made.
    if (beforeOutbox)
        beforeOutbox();
    if (!m_box.makeOutbox({QvcidControl::path()})) {
        m_error = QStringLiteral("the device set-up did not end");
        return false;
    }
    return true;
}

void CallFixture::setCallSettings(
    bool webSearch, bool autoAdd, bool dropFirstDigit, bool autoRecord, const QString& recordFolder)
{
    // The statement has no where clause, so it changes every row of the table. Two flags are
    // stored as 1 or 0 and the two in user-defined fields as 是 or 否.
    Db::exec(DM_ADOConn->ADOConn(),
        QStringLiteral("update S_ComSetup set IsShowTel = ?, IsAutoRecieve = ?, userDefField3 = ?, userDefField4 = ?, "
                       "userDefField5 = ?"),
        {webSearch ? 1 : 0, autoAdd ? 1 : 0, dropFirstDigit ? QStringLiteral("是") : QStringLiteral("否"),
            autoRecord ? QStringLiteral("是") : QStringLiteral("否"), recordFolder});
    DM_ADOConn->SelectComSetup();
    // As the settings window does: the devices are set up again with them.
    if (outbox()) {
        // The spy is connected before the set-up starts, so the signal cannot be missed. Before
        // the outbox exists, the new settings are only stored and reloaded.
        QSignalSpy done(outbox(), &TFSmsState::setupFinished);
        outbox()->DoInitTrd();
        done.wait(10000);
    }
}

int CallFixture::addCustomer(const QString& name, const QString& mobile, const QString& tel, const QString& areaCode)
{
    const QSqlDatabase db = DM_ADOConn->ADOConn();
    Db::exec(db,
        QStringLiteral("insert into S_CustomInfo (CustomName, mobileNo, ContactTel, userDefField3, nodeId) "
                       "values (?, ?, ?, ?, (select min(ClassId) from S_ClassType))"),
        {name, mobile, tel, areaCode});
    // The new customer's id is read back as the highest one, which relies on ids that grow with
    // each insert.
    return Db::scalar(db, QStringLiteral("select max(CustomId) from S_CustomInfo")).toInt();
}

QList<QVariantMap> CallFixture::calls() const
{
    QList<QVariantMap> rows;
    QSqlQuery q = Db::query(DM_ADOConn->ADOConn(), QStringLiteral("select * from S_TelRecord order by TelRecordID"));
    while (q.next()) {
        QVariantMap row;
        const QSqlRecord r = q.record();
        // Column names become lower case, so tests must look values up by lower-case keys.
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i).toLower(), r.value(i));
        rows << row;
    }
    return rows;
}

// Finds the windows an incoming call opens by their titles, one for a known customer and one for
// adding a new one. Hidden windows are skipped, and the caller does not own the pointers.
QList<TFEditPerson*> CallFixture::callerCards()
{
    QList<TFEditPerson*> cards;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* card = qobject_cast<TFEditPerson*>(w);
        if (card && card->isVisible()
            && (card->windowTitle() == QStringLiteral("来电显示客户信息")
                || card->windowTitle() == QStringLiteral("新来电添加客户")))
            cards << card;
    }
    return cards;
}

void CallFixture::settle(int ms)
{
    // Events go on being handled during the wait, so timers and queued signals still run.
    QTest::qWait(ms);
}
