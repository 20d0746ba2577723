#pragma once

#include "core/logic/Money.h"
#include "core/logic/Pinyin.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QThread;
class SchemaLadder;

/**
 * The data module: the one database connection every window uses, the database set-up at start,
 * the logged-in user with the deny flags, the device and sort settings, and the shared routines.
 */
class TDM_ADOConn : public QObject
{
    Q_OBJECT
public:
    explicit TDM_ADOConn(QObject* parent = nullptr);
    ~TDM_ADOConn() override;
    TDM_ADOConn(const TDM_ADOConn&) = delete;
    TDM_ADOConn& operator=(const TDM_ADOConn&) = delete;

    static const QString kConnectionName; // "ADOConn"
    static const QString kDatabaseFile; // "DudizURE.mdb"
    static const QString kEmptyDatabaseFile; // "DudizURE.emp"
    static const QString kCurrentVersion; // "4.1"

    /// The whole database set-up of the start. False when the program must end (the message was shown).
    bool DataModuleCreate();
    /**
     * The start's set-up in two parts, so that the login comes before what it does not need. The first opens the
     * file and reads what the login reads; a file of the current version is then checked on a worker with its own
     * connection (another is checked at once, and upgraded by the second part, before the login). The second part
     * waits for the check and writes the run's mark and settings; it runs once, and answers the same after. False
     * when the program must end (the message was shown).
     */
    bool beginSetUp();
    bool finishSetUp();

    /// The shared connection.
    QSqlDatabase ADOConn() const;
    bool isConnected() const;
    /// The database file the shared connection is open on (the application folder's, or one switched to).
    QString databaseFile() const { return m_databaseFile; }
    /// Tests another database file on a connection of its own that only reads: true when it is a sound
    /// database of the current version, else false with the user's message. The shared connection is not touched.
    bool ChangeDbOk(const QString& newFile, QString* problem = nullptr) const;
    /// Closes the shared connection and opens it on another file (writable, or only for reading), then tells
    /// databaseChanged. A write-ahead log beside the file that may not belong to it keeps it closed.
    bool connectTo(const QString& file, QString* error = nullptr, bool readOnly = false);

    QString getApplicationPath() const { return sApplicationPath; }
    /// Brings pending reminders back over the newest window (when the calendar is there).
    void checkNotice();
    void setNoticeHandler(std::function<void()> handler);
    void dealLastDate();

    QString getVer() const { return QStringLiteral("3.5.7"); }
    QString getDbVer() const { return QStringLiteral("3.1"); }
    QString getREGKEYSTR() const { return QStringLiteral("\\SOFTWARE\\QVTech\\QVCRM"); }
    QString getSOFTNAME() const { return QStringLiteral("Orvane客户关系管理系统"); }
    QString getBACKDIR() const;
    /// True when an update server is set ("update/updateconfig.ini", UPDATE/HttpPath).
    bool getCANUPDATE() const { return !getHttpPath().isEmpty(); }
    /// The update server's base address, ending in "/"; empty when none is set.
    QString getHttpPath() const;

    QString getTitleName() const { return gTitleName; }
    void setTitleName(const QString& name) { gTitleName = name; }
    void SetLogUserName(const QString& name) { FUserName = name; }
    QString GetLogUserName() const { return FUserName; }
    /// Makes a user the logged-in one (deny flags, id and name), then reports it with userLoggedIn.
    bool setLogUser(int userId, const QString& userName);
    /// The `user_Id` of the logged-in user; 0 before a login.
    int GetLogUserId() const { return FUserId; }
    void SetCustomChange(bool changed) { FCustomChange = changed; }
    /// Every writer of the customers calls this after its write: the quick search reads them again, and the main
    /// window recounts its counters and offers a backup at exit (customersWritten).
    void CustomersWritten();
    bool GetCustomChange() const { return FCustomChange; }
    void MyResizeForm(QObject*) { }

    /// Runs one statement on the shared connection; false with the error text on failure.
    bool changeCol(const QString& sql, QString* error = nullptr);

    // Deny flags of the logged-in user.
    /// True when the logged-in user is denied the flag "L1" … "L21"; false for any other text.
    bool getRightByL(const QString& sL) const;
    /// Loads the flags of a user; false when no such user exists (all flags then stay false).
    bool setRightByUserID(const QString& sUserID);
    void clearRights();

    // Device settings of S_ComSetup.
    void SelectComSetup();
    QString getComport() const { return gComport; }
    int getBaudRate() const { return gBaudRate; }
    bool getBIsAutoRecieve() const { return gBIsAutoRecieve; }
    bool getBIsBeepError() const { return gBIsBeepError; }
    QString getComport2() const { return gComport2; }
    QString getRate2() const { return gRate2; }
    bool getIsShowTel() const { return gIsShowTel; }
    QString getMobileType() const { return GMobileType; }
    QString getEquip() const { return gEquip; }
    QString getCardCom() const { return gCardCom; }
    QString getRandcode() const { return GRandCode; }
    int getFacenum() const { return gFaceNum; }
    void setFacenum(int index) { gFaceNum = index; }
    QString getDisPreHeader() const { return GDisPreHeader; }
    QString getAutoLoadRecord() const { return GAutoLoadRecord; }
    QString getRecordPath() const { return gRecordPath; }

    // Default sort columns of the customer lists ("defaultsort.ini").
    void setMyCustomsort();
    QString getSortFieldName1() const { return GSortName1; }
    QString getSortFieldName2() const { return GSortName2; }
    int getSortType1() const { return GSortType1; }
    int getSortType2() const { return GSortType2; }

    // Shared routines.
    double SSWR(double r) const { return ::SSWR(r); }
    QString GetCmoney(double amount) const { return ::GetCmoney(amount); }
    QString transGB2PY(const QString& text) const { return ::transGB2PY(text); }

    // Number origin ("nowhere.bd", read only).
    static const QString kNowhereConnectionName; // "ADOConn_nowhere"
    /// Province, city, post code and area code of the first seven digits of a mobile number;
    /// false (the values untouched) when the prefix is unknown or the file could not be opened.
    bool GetMobileWhere(
        const QString& prefix, QString& province, QString& city, QString& postCode, QString& areaCode) const;

    // Automatic directories by the total paid (S_AUTOCLASSSETUP).
    void SetDirAutoOrNot();
    bool GetDirAutoOrNot() const { return FDirAuto; }
    /// Moves the customer to the directory of the highest threshold his receipts reach; true with the
    /// message to show when he moved.
    bool DoAutoDir(int customId, QString& message);

    /// Reads the schema version of S_DBInfo (empty when there is no row).
    QString readDbVersion() const;

signals:
    /// Customers were written, added or deleted.
    void customersWritten();
    /// After every login (at start, at unlock, after a database switch): windows apply this user.
    void userLoggedIn(int userId, const QString& userName);
    /// The set-up waits for another program to let go of the database file (true), or stopped waiting (false).
    void waitingForDatabase(bool waiting);
    /// The shared connection was opened on another file (a switch, or the way back): views that show the
    /// file's rows read them again.
    void databaseChanged(const QString& file);
    /// A long step of the schema upgrade: what it does, and rows done of rows in all (0 of 0 while unknown).
    void upgradeProgress(const QString& text, qint64 done, qint64 total);
    /// The check of the file started by beginSetUp has ended: finishSetUp goes on without waiting.
    void fileChecked();

private:
    /// Closes what was open and opens the application folder's file; `check` checks it at once.
    bool openDatabase(bool check);
    /// The set-up after the file is open: company, version, and the check (at once, or later on a worker).
    bool beginSetUpOpened(bool checkLater);
    void checkAside();
    /// "连接数据库出错。" with the database file, before the reason.
    QString connectFailed() const;
    void connectNowhere();
    void writeRegistryValues();

    QString sApplicationPath;
    QString m_databaseFile;
    QString gTitleName;
    QString FUserName;
    int FUserId = 0;
    bool FCustomChange = false;
    bool FDirAuto = false;
    bool m_runStarted = false;
    enum class SetUp { None, Begun, Done, Failed };
    SetUp m_setUp = SetUp::None;
    std::unique_ptr<SchemaLadder> m_ladder;
    std::unique_ptr<QThread> m_checking;
    bool m_checkDone = false;
    QString m_checkProblem;
    // The check's thread marked the run (written there before it ends, read after it ended or told so).
    bool m_markedAside = false;
    QString m_markProblem;
    std::array<bool, 21> m_rights {};
    std::function<void()> m_noticeHandler;

    QString gComport;
    int gBaudRate = 0;
    bool gBIsAutoRecieve = false;
    bool gBIsBeepError = false;
    QString gComport2;
    QString gRate2;
    bool gIsShowTel = false;
    QString GMobileType;
    QString gEquip;
    QString gCardCom;
    QString GRandCode;
    int gFaceNum = 0;
    QString GDisPreHeader;
    QString GAutoLoadRecord;
    QString gRecordPath;

    QString GSortName1;
    QString GSortName2;
    int GSortType1 = 0;
    int GSortType2 = 0;
};

/// The one data module of the program, made by the start routine.
extern TDM_ADOConn* DM_ADOConn;
