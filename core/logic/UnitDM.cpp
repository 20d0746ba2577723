#include "core/logic/UnitDM.h"

#include "core/logic/DatabaseCheck.h"
#include "core/logic/SchemaLadder.h"
#include "platform/logic/AppInfo.h"
#include "platform/logic/Database.h"
#include "platform/logic/DatabaseFile.h"
#include "platform/logic/IniFile.h"
#include "platform/logic/MessageService.h"
#include "platform/logic/Registry.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

TDM_ADOConn* DM_ADOConn = nullptr;

const QString TDM_ADOConn::kConnectionName = QStringLiteral("ADOConn");
const QString TDM_ADOConn::kDatabaseFile = QStringLiteral("DudizURE.mdb");
const QString TDM_ADOConn::kEmptyDatabaseFile = QStringLiteral("DudizURE.emp");
const QString TDM_ADOConn::kCurrentVersion = QStringLiteral("4.1");
const QString TDM_ADOConn::kNowhereConnectionName = QStringLiteral("ADOConn_nowhere");

namespace {
const QString kUnchanged = QStringLiteral("\r\n程序未作任何更改，请用备份的数据库文件替换它。");

// Why a database file with a write-ahead log beside it is not opened; empty when it may be. `retry` is what the
// user does again once the log is dealt with.
QString leftoverLogProblem(const QString& file, const QString& retry)
{
    const QString log = QFileInfo(file).fileName() + QStringLiteral("-wal");
    switch (DbFile::leftoverLog(file)) {
    case DbFile::LeftoverLog::None:
    case DbFile::LeftoverLog::Belongs:
        return {};
    case DbFile::LeftoverLog::Foreign:
        return QStringLiteral("上次程序没有正常退出，留下了日志文件“%1”；此后数据库文件被替换了"
                              "（例如复制了另一个文件过来），这个日志文件不属于它。"
                              "为免损坏数据，程序没有打开数据库，也未作任何更改。\r\n"
                              "若数据库文件是您有意换上的，请删除日志文件“%1”后再%2。")
            .arg(log, retry);
    case DbFile::LeftoverLog::Unknown:
        break;
    }
    return QStringLiteral("数据库文件旁有程序没有正常退出时留下的日志文件“%1”，但无法确认它属于这个数据库文件"
                          "（例如文件夹被复制或移动过，或换了电脑用户）。"
                          "为免损坏数据，程序没有打开数据库，也未作任何更改。\r\n"
                          "若日志文件确属这个数据库文件，请在它原来的位置、用原来的电脑用户再打开一次，"
                          "使日志并入数据库文件；否则请将日志文件“%1”移到别处后再%2。")
        .arg(log, retry);
}
} // namespace

TDM_ADOConn::TDM_ADOConn(QObject* parent)
    : QObject(parent)
{ }

TDM_ADOConn::~TDM_ADOConn()
{
    if (m_checking)
        m_checking->wait();
    // A run marked on the check's thread before the set-up went on (the login was cancelled meanwhile).
    if (m_markedAside && !m_runStarted && isConnected())
        m_runStarted = Db::startWriting(ADOConn());
    // A closed program leaves a file that stands alone: copied or backed up, it holds everything.
    if (m_runStarted && isConnected())
        DbFile::endRun(ADOConn());
    Db::close(kConnectionName);
    Db::close(kNowhereConnectionName);
}

QSqlDatabase TDM_ADOConn::ADOConn() const
{
    return Db::connection(kConnectionName);
}

bool TDM_ADOConn::isConnected() const
{
    return QSqlDatabase::contains(kConnectionName) && ADOConn().isOpen();
}

QString TDM_ADOConn::getBACKDIR() const
{
    return QDir::homePath() + QStringLiteral("/Orvane客户系统备份");
}

QString TDM_ADOConn::getHttpPath() const
{
    QString path = IniFile(AppInfo::applicationPath() + QStringLiteral("update/updateconfig.ini"))
                       .readString(QStringLiteral("UPDATE"), QStringLiteral("HttpPath"))
                       .trimmed();
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

bool TDM_ADOConn::ChangeDbOk(const QString& newFile, QString* problem) const
{
    // Judged before any connection reads the log.
    const QString logProblem = leftoverLogProblem(newFile, QStringLiteral("打开它"));
    if (!logProblem.isEmpty()) {
        if (problem)
            *problem = logProblem;
        return false;
    }
    const DatabaseCheck::Result result = DatabaseCheck::inspect(newFile);
    if (!problem)
        return result.verdict == DatabaseCheck::Verdict::Current;
    switch (result.verdict) {
    case DatabaseCheck::Verdict::Current:
        return true;
    case DatabaseCheck::Verdict::JetFile:
    case DatabaseCheck::Verdict::Older:
    case DatabaseCheck::Verdict::Newer:
    case DatabaseCheck::Verdict::UnknownVersion:
        *problem = DatabaseCheck::message(result);
        break;
    default:
        *problem = QStringLiteral("该文件不是有效的数据库。\r\n如果是局域网共享文件，请确保共享文件夹有写权限。");
        break;
    }
    return false;
}

bool TDM_ADOConn::connectTo(const QString& file, QString* error, bool readOnly)
{
    // The file left stands alone, as at the end of the program.
    if (m_runStarted && isConnected())
        DbFile::endRun(ADOConn());
    m_runStarted = false;
    Db::close(kConnectionName);
    m_databaseFile.clear();
    const QString problem = leftoverLogProblem(file, QStringLiteral("打开它"));
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    if (readOnly) {
        if (!Db::open(kConnectionName, file, Db::OpenMode::ReadOnly, error, QStringLiteral("S_DBInfo")))
            return false;
    } else {
        // Marked for this run like the application folder's file, so that a log it leaves names it.
        if (!Db::open(kConnectionName, file, Db::OpenMode::Checking, error, QStringLiteral("S_DBInfo")))
            return false;
        if (!DbFile::beginRun(ADOConn(), file, error)) {
            Db::close(kConnectionName);
            return false;
        }
        m_runStarted = true;
    }
    m_databaseFile = QFileInfo(file).absoluteFilePath();
    emit databaseChanged(m_databaseFile);
    return true;
}

bool TDM_ADOConn::DataModuleCreate()
{
    return openDatabase(true) && beginSetUpOpened(false) && finishSetUp();
}

bool TDM_ADOConn::beginSetUp()
{
    return openDatabase(false) && beginSetUpOpened(true);
}

bool TDM_ADOConn::beginSetUpOpened(bool checkLater)
{
    {
        // Closed before the schema steps: a statement left open would lock the tables they rebuild.
        QSqlQuery company = Db::query(ADOConn(), QStringLiteral("select CompanyName from s_companyName"));
        if (company.next())
            gTitleName = company.value(0).toString();
    }

    // The schema is brought up to date on the application folder's own file only, here at start.
    m_ladder = std::make_unique<SchemaLadder>(ADOConn(), sApplicationPath);
    m_ladder->setProgress(
        [this](const QString& text, qint64 done, qint64 total) { emit upgradeProgress(text, done, total); });
    // A version this program does not know: the file stays as it is and the program ends.
    if (!m_ladder->checkVersion()) {
        Db::close(kConnectionName);
        m_ladder.reset();
        return false;
    }
    m_setUp = SetUp::Begun;
    m_checkDone = !checkLater;
    if (!checkLater)
        return true;
    // A file of another version is upgraded before the login, which reads its users: checked at once.
    if (readDbVersion() != kCurrentVersion) {
        QString error;
        m_checkDone = true;
        if (!DbFile::check(ADOConn(), m_databaseFile, &error)) {
            Db::close(kConnectionName);
            m_setUp = SetUp::Failed;
            Msg::error(connectFailed() + error + kUnchanged);
            return false;
        }
        return finishSetUp();
    }
    checkAside();
    return true;
}

void TDM_ADOConn::checkAside()
{
    m_checkProblem.clear();
    m_markProblem.clear();
    m_markedAside = false;
    // A file out of its log mode is marked for the run on the check's thread too, right after the check: the
    // window's connection, idle meanwhile, then holds no lock that the change of journal waits for. In log mode
    // it holds one as long as it is open, and the window marks the file itself.
    const bool markAside = Db::scalar(ADOConn(), QStringLiteral("PRAGMA journal_mode"))
                               .toString()
                               .compare(QLatin1String("wal"), Qt::CaseInsensitive)
        != 0;
    m_checking.reset(QThread::create([this, file = m_databaseFile, markAside] {
        // What the ladder compares the file with is parsed here rather than on the window's thread.
        SchemaLadder::readShippedSchema();
        QString problem;
        {
            const QString name = QStringLiteral("start-check");
            if (Db::open(name, file, Db::OpenMode::ReadOnly, &problem))
                DbFile::check(Db::connection(name), file, &problem);
            Db::close(name);
        }
        QString markProblem;
        if (problem.isEmpty() && markAside) {
            const QString name = QStringLiteral("start-mark");
            m_markedAside = Db::open(name, file, Db::OpenMode::Checking, &markProblem)
                && DbFile::beginRun(Db::connection(name), file, &markProblem);
            // The log keeps its copy of the header for the window's connection, which takes it up.
            Db::closeLeavingLog(name);
        }
        QMetaObject::invokeMethod(
            this,
            [this, problem, markProblem] {
                m_checkProblem = problem;
                m_markProblem = markProblem;
                m_checkDone = true;
                emit fileChecked();
            },
            Qt::QueuedConnection);
    }));
    m_checking->setObjectName(QStringLiteral("start-check"));
    m_checking->start();
}

bool TDM_ADOConn::finishSetUp()
{
    if (m_setUp == SetUp::Begun && !m_checkDone) {
        QEventLoop loop;
        connect(this, &TDM_ADOConn::fileChecked, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Another caller may have finished it meanwhile (the check's end calls it too); a connection made without the
    // start's set-up has nothing to finish.
    if (m_setUp != SetUp::Begun)
        return m_setUp != SetUp::Failed;
    if (m_checking) {
        m_checking->wait();
        m_checking.reset();
    }
    m_setUp = SetUp::Failed;
    const auto closeFile = [this] {
        Db::close(kConnectionName);
        m_ladder.reset();
    };
    if (!m_checkProblem.isEmpty()) {
        closeFile();
        Msg::error(connectFailed() + m_checkProblem + kUnchanged);
        return false;
    }
    QString error = m_markProblem;
    // Marked on the check's thread, the file is in its log mode: the window's connection only takes the log up.
    const bool started = m_markedAside
        ? Db::startWriting(ADOConn(), &error)
        : error.isEmpty() && DbFile::beginRun(ADOConn(), sApplicationPath + kDatabaseFile, &error);
    m_markedAside = false;
    if (!started) {
        closeFile();
        Msg::error(connectFailed() + error);
        return false;
    }
    m_runStarted = true;
    m_ladder->runEarlySteps();
    writeRegistryValues();
    dealLastDate();
    m_ladder->runColumnChanges();
    SelectComSetup();
    setMyCustomsort();
    m_ladder->runLadder();
    m_ladder.reset();
    m_setUp = SetUp::Done;
    return true;
}

bool TDM_ADOConn::openDatabase(bool check)
{
    Db::close(kConnectionName);
    m_runStarted = false;
    m_markedAside = false;
    m_setUp = SetUp::Failed;
    sApplicationPath = AppInfo::applicationPath();
    if (!QDir::setCurrent(sApplicationPath)) {
        Msg::error(QStringLiteral("无法进入程序文件夹：") + QDir::toNativeSeparators(sApplicationPath));
        return false;
    }
    connectNowhere();

    const QString dbFile = sApplicationPath + kDatabaseFile;
    const QString emptyFile = sApplicationPath + kEmptyDatabaseFile;
    if (!QFile::exists(dbFile)) {
        if (!QFile::exists(emptyFile))
            Msg::error(QStringLiteral("不存在原表文件"));
        // rename never replaces an existing file, so a database that appears meanwhile is kept. A folder
        // without write permission stays read only for root too.
        const bool folderWritable = QFileInfo(sApplicationPath).permissions() & QFileDevice::WriteOwner;
        if (!folderWritable || !QFile::rename(emptyFile, dbFile)) {
            Msg::error(QStringLiteral("建立数据库文件出错，您需要以管理员身份登录Windows系统。"));
            return false;
        }
    }
    const QString failed = connectFailed();
    QString error = leftoverLogProblem(dbFile, QStringLiteral("启动程序"));
    if (!error.isEmpty()) {
        Msg::error(failed + error);
        return false;
    }
    if (!DbFile::checkHeader(dbFile, &error)) {
        Msg::error(failed + error + kUnchanged);
        return false;
    }
    // Nothing is written to the file before it passed its checks and its version is known.
    const bool opened = Db::open(kConnectionName, dbFile, Db::OpenMode::Checking, &error, QStringLiteral("S_DBInfo"),
        [this] { emit waitingForDatabase(true); });
    emit waitingForDatabase(false);
    if (!opened) {
        Msg::error(failed + error);
        return false;
    }
    if (check && !DbFile::check(ADOConn(), dbFile, &error)) {
        Db::close(kConnectionName);
        Msg::error(failed + error + kUnchanged);
        return false;
    }
    m_databaseFile = QFileInfo(dbFile).absoluteFilePath();
    return true;
}

QString TDM_ADOConn::connectFailed() const
{
    return QStringLiteral("连接数据库出错。") + QDir::toNativeSeparators(sApplicationPath + kDatabaseFile)
        + QStringLiteral("：");
}

void TDM_ADOConn::writeRegistryValues()
{
    Registry key(getREGKEYSTR());
    const std::pair<QString, QString> values[] = {
        {QStringLiteral("ver"), getVer()},
        {QStringLiteral("dbver"), getDbVer()},
        {QStringLiteral("path"), sApplicationPath},
    };
    for (const auto& [name, value] : values) {
        if (!key.valueExists(name) || key.readString(name) != value)
            key.writeString(name, value);
    }
}

void TDM_ADOConn::dealLastDate()
{
    QSqlQuery q = Db::query(ADOConn(), QStringLiteral("select userDefField1 from s_comSetup"));
    if (q.next()) {
        bool whole = false;
        q.value(0).toString().toInt(&whole);
        if (whole)
            return;
    }
    changeCol(QStringLiteral("update s_comSetup set userDefField1 = '60'"));
}

void TDM_ADOConn::checkNotice()
{
    if (m_noticeHandler)
        m_noticeHandler();
}

void TDM_ADOConn::setNoticeHandler(std::function<void()> handler)
{
    m_noticeHandler = std::move(handler);
}

bool TDM_ADOConn::changeCol(const QString& sql, QString* error)
{
    return Db::exec(ADOConn(), sql, {}, error);
}

bool TDM_ADOConn::getRightByL(const QString& sL) const
{
    if (!sL.startsWith(QLatin1Char('L')))
        return false;
    bool ok = false;
    const int n = sL.mid(1).toInt(&ok);
    if (!ok || n < 1 || n > int(m_rights.size()) || sL != QStringLiteral("L%1").arg(n))
        return false;
    return m_rights[n - 1];
}

bool TDM_ADOConn::setRightByUserID(const QString& sUserID)
{
    clearRights();
    QSqlQuery q = Db::query(ADOConn(), QStringLiteral("select * from s_user where user_Id = ?"), {sUserID});
    if (!q.next())
        return false;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < int(m_rights.size()); ++i)
        m_rights[i] = rec.value(QStringLiteral("L%1").arg(i + 1)).toInt() != 0;
    return true;
}

bool TDM_ADOConn::setLogUser(int userId, const QString& userName)
{
    const bool found = setRightByUserID(QString::number(userId));
    FUserId = userId;
    FUserName = userName;
    emit userLoggedIn(userId, userName);
    return found;
}

void TDM_ADOConn::clearRights()
{
    m_rights.fill(false);
}

void TDM_ADOConn::SelectComSetup()
{
    QSqlQuery q = Db::query(ADOConn(), QStringLiteral("select * from S_ComSetup"));
    if (!q.next()) {
        Msg::error(QStringLiteral("请进行通讯设置。"));
        return;
    }
    const QSqlRecord r = q.record();
    const auto text = [&](const char* name) { return r.value(QLatin1String(name)).toString(); };
    const auto flag = [&](const char* name) { return r.value(QLatin1String(name)).toInt() != 0; };
    gComport = text("Comport");
    gBaudRate = r.value(QStringLiteral("ComRate")).toInt();
    gBIsAutoRecieve = flag("IsAutoRecieve");
    gBIsBeepError = flag("IsBeepError");
    gComport2 = text("TelPort");
    gRate2 = text("TelRate");
    gIsShowTel = flag("IsShowTel");
    GMobileType = text("userDefField2");
    gEquip = text("PortType3");
    gCardCom = text("Comport2");
    GRandCode = text("PortType4");
    gFaceNum = r.value(QStringLiteral("faceNum")).toInt();
    GDisPreHeader = text("userDefField3");
    GAutoLoadRecord = text("userDefField4");
    gRecordPath = text("userDefField5");
}

void TDM_ADOConn::setMyCustomsort()
{
    const IniFile ini(sApplicationPath + QStringLiteral("defaultsort.ini"));
    GSortName1 = ini.readString(QStringLiteral("SORT1"), QStringLiteral("FIELDNAME"));
    GSortType1 = ini.readInteger(QStringLiteral("SORT1"), QStringLiteral("SORTTYPE"), 0);
    GSortName2 = ini.readString(QStringLiteral("SORT2"), QStringLiteral("FIELDNAME"));
    GSortType2 = ini.readInteger(QStringLiteral("SORT2"), QStringLiteral("SORTTYPE"), 0);
}

void TDM_ADOConn::connectNowhere()
{
    // The program goes on without the number-origin lookup.
    if (!Db::open(kNowhereConnectionName, sApplicationPath + QStringLiteral("nowhere.bd"), Db::OpenMode::ReadOnly))
        Msg::error(QStringLiteral("Error:003"));
}

bool TDM_ADOConn::GetMobileWhere(
    const QString& prefix, QString& province, QString& city, QString& postCode, QString& areaCode) const
{
    if (!QSqlDatabase::contains(kNowhereConnectionName))
        return false;
    QSqlQuery q = Db::query(Db::connection(kNowhereConnectionName),
        QStringLiteral("select PROVINCE, CITY, POSTCODE, TELCODE from MOBILEWHERE where MOBILETYPE = ?"), {prefix});
    if (!q.next())
        return false;
    province = q.value(0).toString();
    city = q.value(1).toString();
    postCode = q.value(2).toString();
    areaCode = q.value(3).toString();
    return true;
}

void TDM_ADOConn::SetDirAutoOrNot()
{
    QString error;
    const QVariant count = Db::scalar(ADOConn(),
        QStringLiteral("select count(*) as RECNUM from S_AUTOCLASSSETUP, S_ClassType "
                       "where S_AUTOCLASSSETUP.CLASSID = S_ClassType.ClassId"),
        {}, &error);
    if (!count.isValid()) {
        Msg::error(QStringLiteral("如果使用局域网共享功能，主机电脑请使用最新的版本。\n\n") + error,
            QStringLiteral("出错提示"));
        return;
    }
    FDirAuto = count.toInt() >= 1;
}

bool TDM_ADOConn::DoAutoDir(int customId, QString& message)
{
    message.clear();
    const QSqlDatabase db = ADOConn();
    QString error;
    const double total
        = Db::scalar(db, QStringLiteral("select coalesce(sum(RECIEVEMONEY), 0) from S_SaleMaster where CustomId = ?"),
            {customId}, &error)
              .toDouble();
    // A customer whose directory is gone still moves; one who is gone does not.
    QSqlQuery customer = Db::query(db,
        QStringLiteral("select S_CustomInfo.NodeId, S_ClassType.NodeName, S_CustomInfo.CustomName from S_CustomInfo "
                       "left join S_ClassType on S_CustomInfo.NodeId = S_ClassType.ClassId "
                       "where S_CustomInfo.CustomId = ?"),
        {customId}, &error);
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    if (!customer.next())
        return false;
    const QVariant oldId = customer.value(0);
    const QString oldName = customer.value(1).toString();
    const QString customName = customer.value(2).toString();

    QSqlQuery rule = Db::query(db,
        QStringLiteral("select S_AUTOCLASSSETUP.CLASSID, S_ClassType.NodeName from S_AUTOCLASSSETUP, S_ClassType "
                       "where S_AUTOCLASSSETUP.CLASSID = S_ClassType.ClassId and S_AUTOCLASSSETUP.SALEMONEY_LOW <= ? "
                       "order by S_AUTOCLASSSETUP.SALEMONEY_LOW desc, S_AUTOCLASSSETUP.AUTOCLASSID"),
        {total}, &error);
    if (!error.isEmpty()) {
        Msg::error(error);
        return false;
    }
    if (!rule.next())
        return false;
    const int newId = rule.value(0).toInt();
    const QString newName = rule.value(1).toString();
    if (!oldId.isNull() && oldId.toInt() == newId)
        return false;
    if (!Db::exec(
            db, QStringLiteral("update S_CustomInfo set NodeId = ? where CustomId = ?"), {newId, customId}, &error)) {
        Msg::error(error);
        return false;
    }
    message = QStringLiteral("客户 %1 所有交易的付款金额达到 %2，自动由原目录 %3 转到新目录 %4。")
                  .arg(customName, QString::number(total, 'f', 2), oldName, newName);
    return true;
}

QString TDM_ADOConn::readDbVersion() const
{
    return Db::scalar(ADOConn(), QStringLiteral("select DBVersion from s_DBInfo")).toString();
}

void TDM_ADOConn::CustomersWritten()
{
    FCustomChange = true;
    emit customersWritten();
}
