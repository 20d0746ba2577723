-- The database at schema version 4.1: every table, its columns and the rows that must exist.
-- Types: text columns compare without case as Jet did (passwords excepted); dates are text
-- "yyyy-MM-dd HH:mm:ss"; yes/no columns hold 0 or 1; money is REAL.

-- S_CustomInfo.NAMEPY and COMPANYPY: upper-case pinyin initials of the name and the company, kept so that
-- searches need no scan. (No comment inside a CREATE TABLE: SQLite cannot drop the last column after one.)
-- S_CustomPhone: every number written in a customer's mobile and phone fields, normalised (Kind 0 mobile, 1 landline
-- with AreaCode when one was written, 2 other), so that a caller is found by an index; S_CustomPhoneDirty lists the
-- customers whose numbers changed since (filled by triggers that the caller lookup creates on S_CustomInfo).
-- Ready_sms.SendState: 0 waiting; 1 being sent; 2 sent and 3 failed while its sent-log row could not be written.
CREATE TABLE S_CustomInfo (
    CustomId INTEGER PRIMARY KEY AUTOINCREMENT,
    nodeId INTEGER,
    CustomName VARCHAR(40) COLLATE NOCASE,
    CustomSex VARCHAR(6) COLLATE NOCASE,
    mobileNo VARCHAR(200) COLLATE NOCASE,
    MobileType VARCHAR(10) COLLATE NOCASE,
    CustomCompany VARCHAR(250) COLLATE NOCASE,
    CustomPosition VARCHAR(250) COLLATE NOCASE,
    CustomPart VARCHAR(20) COLLATE NOCASE,
    CompanyAddress VARCHAR(250) COLLATE NOCASE,
    ContactTel VARCHAR(100) COLLATE NOCASE,
    ContactEmail VARCHAR(100) COLLATE NOCASE,
    CustomBirth DATETIME,
    CustomProvince VARCHAR(50) COLLATE NOCASE,
    CustomCity VARCHAR(40) COLLATE NOCASE,
    CustomMemo TEXT COLLATE NOCASE,
    contactFax VARCHAR(100) COLLATE NOCASE,
    customweb VARCHAR(100) COLLATE NOCASE,
    customType VARCHAR(16) COLLATE NOCASE,
    beginDate DATETIME,
    endDate DATETIME,
    curDate DATETIME,
    fee REAL,
    CustomNo VARCHAR(20) COLLATE NOCASE,
    AlarmDate DATETIME,
    AlarmContent VARCHAR(50) COLLATE NOCASE,
    PersonId VARCHAR(30) COLLATE NOCASE,
    BirthAlarm BOOLEAN DEFAULT 0,
    CustomWork VARCHAR(20) COLLATE NOCASE,
    CustomAge VARCHAR(5) COLLATE NOCASE,
    postCode VARCHAR(10) COLLATE NOCASE,
    userDefField1 VARCHAR(50) COLLATE NOCASE,
    userDefField2 VARCHAR(50) COLLATE NOCASE,
    userDefField3 VARCHAR(50) COLLATE NOCASE,
    userDefField4 VARCHAR(50) COLLATE NOCASE,
    userDefField5 VARCHAR(50) COLLATE NOCASE,
    totalPoint REAL,
    NowPoint REAL,
    realDef1 REAL,
    realDef2 REAL,
    intDef INTEGER,
    StrDef1 VARCHAR(255) COLLATE NOCASE,
    StrDef2 VARCHAR(255) COLLATE NOCASE,
    StrDef3 VARCHAR(255) COLLATE NOCASE,
    MyField1 VARCHAR(255) COLLATE NOCASE,
    MyField2 VARCHAR(255) COLLATE NOCASE,
    MyField3 VARCHAR(255) COLLATE NOCASE,
    MyField4 VARCHAR(255) COLLATE NOCASE,
    MyField5 VARCHAR(255) COLLATE NOCASE,
    MyField6 VARCHAR(255) COLLATE NOCASE,
    MyField7 VARCHAR(255) COLLATE NOCASE,
    MyField8 VARCHAR(255) COLLATE NOCASE,
    MyField9 VARCHAR(255) COLLATE NOCASE,
    MyField10 VARCHAR(255) COLLATE NOCASE,
    MyField11 VARCHAR(255) COLLATE NOCASE,
    MyField12 VARCHAR(255) COLLATE NOCASE,
    RemainCount INTEGER,
    SupplyMoney REAL,
    RemainMoney REAL,
    CnBirthYear SMALLINT,
    CnBirthMonth SMALLINT,
    CnBirthDay SMALLINT,
    MyInt1 INTEGER,
    MyInt2 INTEGER,
    MyInt3 INTEGER,
    LastEmailDate DATETIME,
    LastSmsDate DATETIME,
    LastTraceDate DATETIME,
    LastSaleDate DATETIME,
    LastDefDate1 DATETIME,
    LastDefDate2 DATETIME,
    LastDefDate3 DATETIME,
    cardPass VARCHAR(100) COLLATE NOCASE,
    County VARCHAR(50) COLLATE NOCASE,
    MyDbField1 VARCHAR(50) COLLATE NOCASE,
    MyDbField2 VARCHAR(50) COLLATE NOCASE,
    MyDbField3 VARCHAR(255) COLLATE NOCASE,
    MyDbField4 VARCHAR(255) COLLATE NOCASE,
    MyDbField5 VARCHAR(255) COLLATE NOCASE,
    CUSTOMNATION VARCHAR(200) COLLATE NOCASE,
    CUSTOMREGION VARCHAR(200) COLLATE NOCASE,
    NAMEPY VARCHAR(80) COLLATE NOCASE,
    COMPANYPY VARCHAR(250) COLLATE NOCASE
);

CREATE TABLE S_ClassType (
    ClassId INTEGER PRIMARY KEY AUTOINCREMENT,
    NodeName VARCHAR(50) COLLATE NOCASE,
    prentId INTEGER
);

CREATE TABLE S_CustomType (
    TypeId INTEGER PRIMARY KEY AUTOINCREMENT,
    CustomType VARCHAR(255) COLLATE NOCASE,
    fee REAL,
    remark VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_CustomHistory (
    CHistoryID INTEGER PRIMARY KEY AUTOINCREMENT,
    CustomId INTEGER,
    recNo VARCHAR(255) COLLATE NOCASE,
    recTime DATETIME,
    nextTime DATETIME,
    recSubject VARCHAR(255) COLLATE NOCASE,
    NextContent VARCHAR(255) COLLATE NOCASE,
    howDo VARCHAR(255) COLLATE NOCASE,
    whoDo VARCHAR(255) COLLATE NOCASE,
    recContent TEXT COLLATE NOCASE,
    isDone BOOLEAN DEFAULT 0
);

CREATE TABLE S_TelRecord (
    TelRecordID INTEGER PRIMARY KEY AUTOINCREMENT,
    CustomId INTEGER,
    FileName VARCHAR(255) COLLATE NOCASE,
    RecordTime VARCHAR(255) COLLATE NOCASE,
    userDefField1 VARCHAR(255) COLLATE NOCASE,
    userDefField2 VARCHAR(255) COLLATE NOCASE,
    userDefField3 VARCHAR(255) COLLATE NOCASE,
    userDefField4 VARCHAR(255) COLLATE NOCASE,
    userDefField5 VARCHAR(255) COLLATE NOCASE,
    userDefField6 VARCHAR(255) COLLATE NOCASE,
    userDefField7 VARCHAR(255) COLLATE NOCASE,
    userDefField8 VARCHAR(255) COLLATE NOCASE,
    userDefField9 VARCHAR(255) COLLATE NOCASE,
    userDefField10 DATETIME
);

CREATE TABLE S_CustomPhone (
    CustomId INTEGER NOT NULL,
    Phone VARCHAR(32) NOT NULL,
    AreaCode VARCHAR(8),
    Kind INTEGER NOT NULL
);

CREATE TABLE S_CustomPhoneDirty (
    CustomId INTEGER NOT NULL UNIQUE
);

CREATE TABLE Ready_sms (
    ReadySmsId INTEGER PRIMARY KEY AUTOINCREMENT,
    SmsInfo TEXT COLLATE NOCASE,
    MobileNo VARCHAR(255) COLLATE NOCASE,
    NodeName VARCHAR(255) COLLATE NOCASE,
    CustomName VARCHAR(255) COLLATE NOCASE,
    MobileType VARCHAR(255) COLLATE NOCASE,
    WhoSend VARCHAR(255) COLLATE NOCASE,
    priorType INTEGER,
    cur_time DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S','now','localtime')),
    SendState INTEGER DEFAULT 0
);

CREATE TABLE Temp_Ready_sms (
    TempReadySmsID INTEGER PRIMARY KEY AUTOINCREMENT,
    nodeName VARCHAR(255) COLLATE NOCASE,
    mobileNo VARCHAR(255) COLLATE NOCASE,
    CustomName VARCHAR(255) COLLATE NOCASE,
    MobileType VARCHAR(255) COLLATE NOCASE,
    CustomPosition VARCHAR(255) COLLATE NOCASE,
    CustomSex VARCHAR(255) COLLATE NOCASE,
    SmsInfo TEXT COLLATE NOCASE,
    StrDef1 VARCHAR(255) COLLATE NOCASE,
    StrDef2 VARCHAR(255) COLLATE NOCASE,
    StrDef3 VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_SmsLog (
    isOk VARCHAR(2) COLLATE NOCASE,
    OperateTime INTEGER,
    SmsInfo TEXT COLLATE NOCASE,
    MobileNo VARCHAR(255) COLLATE NOCASE,
    nodeName VARCHAR(255) COLLATE NOCASE,
    CustomName VARCHAR(255) COLLATE NOCASE,
    MobileType VARCHAR(255) COLLATE NOCASE,
    mobileSend VARCHAR(255) COLLATE NOCASE,
    CurTime DATETIME DEFAULT (strftime('%Y-%m-%d %H:%M:%S','now','localtime')),
    WholeText TEXT COLLATE NOCASE
);

CREATE TABLE Receive_Sms (
    sms_id INTEGER PRIMARY KEY AUTOINCREMENT,
    MobileNo VARCHAR(255) COLLATE NOCASE,
    sms_time DATETIME,
    sms_content TEXT COLLATE NOCASE,
    isRead INTEGER DEFAULT 0,
    MobileType VARCHAR(255) COLLATE NOCASE,
    nodeName VARCHAR(255) COLLATE NOCASE,
    CustomName VARCHAR(255) COLLATE NOCASE,
    CustomCompany VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_SmsClass (
    ClassId INTEGER PRIMARY KEY AUTOINCREMENT,
    ClassName VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_Sms (
    SmsId INTEGER PRIMARY KEY AUTOINCREMENT,
    ClassId INTEGER,
    smsContent TEXT COLLATE NOCASE
);

CREATE TABLE S_MobilePB (
    mobileNo VARCHAR(255) COLLATE NOCASE,
    MobileType VARCHAR(255) COLLATE NOCASE,
    CustomName VARCHAR(255) COLLATE NOCASE,
    Position VARCHAR(255) COLLATE NOCASE,
    SaveEquip VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_DBInfo (
    DBVersion VARCHAR(255) COLLATE NOCASE,
    UserDefField1 VARCHAR(255) COLLATE NOCASE,
    UserDefField2 VARCHAR(255) COLLATE NOCASE,
    UserDefField3 VARCHAR(255) COLLATE NOCASE,
    UserDefField4 VARCHAR(255) COLLATE NOCASE,
    UserDefField5 VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_CompanyName (
    CompanyName VARCHAR(255) COLLATE NOCASE,
    CompanyRemark VARCHAR(255) COLLATE NOCASE,
    CompanyAddress VARCHAR(255) COLLATE NOCASE,
    CompanyTel VARCHAR(255) COLLATE NOCASE,
    CompanyFax VARCHAR(255) COLLATE NOCASE,
    StrDef1 VARCHAR(255) COLLATE NOCASE,
    StrDef2 VARCHAR(255) COLLATE NOCASE,
    StrDef3 VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_User (
    user_Id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_name VARCHAR(255) COLLATE NOCASE,
    user_Pass VARCHAR(255),
    L1 BOOLEAN DEFAULT 0,
    L2 BOOLEAN DEFAULT 0,
    L3 BOOLEAN DEFAULT 0,
    L4 BOOLEAN DEFAULT 0,
    L5 BOOLEAN DEFAULT 0,
    L6 BOOLEAN DEFAULT 0,
    L7 BOOLEAN DEFAULT 0,
    L8 BOOLEAN DEFAULT 0,
    L9 BOOLEAN DEFAULT 0,
    L10 BOOLEAN DEFAULT 0,
    L11 BOOLEAN DEFAULT 0,
    L12 BOOLEAN DEFAULT 0,
    L13 BOOLEAN DEFAULT 0,
    L14 BOOLEAN DEFAULT 0,
    L15 BOOLEAN DEFAULT 0,
    L16 BOOLEAN DEFAULT 0,
    L17 BOOLEAN DEFAULT 0,
    L18 BOOLEAN DEFAULT 0,
    L19 BOOLEAN DEFAULT 0,
    L20 BOOLEAN DEFAULT 0,
    L21 BOOLEAN DEFAULT 0,
    L22 BOOLEAN DEFAULT 0,
    L23 BOOLEAN DEFAULT 0,
    L24 BOOLEAN DEFAULT 0,
    L25 BOOLEAN DEFAULT 0,
    L26 BOOLEAN DEFAULT 0,
    L27 BOOLEAN DEFAULT 0,
    L28 BOOLEAN DEFAULT 0,
    L29 BOOLEAN DEFAULT 0,
    L30 BOOLEAN DEFAULT 0,
    GETMAXREC INTEGER
);

CREATE TABLE S_ComSetup (
    Comport VARCHAR(255) COLLATE NOCASE,
    ComRate INTEGER,
    IsAutoRecieve BOOLEAN DEFAULT 0,
    IsBeepError BOOLEAN DEFAULT 0,
    IsShowTel BOOLEAN DEFAULT 0,
    TelPort VARCHAR(255) COLLATE NOCASE,
    TelRate VARCHAR(255) COLLATE NOCASE,
    PortType3 VARCHAR(255) COLLATE NOCASE,
    PortType4 VARCHAR(255) COLLATE NOCASE,
    Comport2 VARCHAR(255) COLLATE NOCASE,
    faceNum INTEGER,
    userDefField1 VARCHAR(255) COLLATE NOCASE,
    userDefField2 VARCHAR(255) COLLATE NOCASE,
    userDefField3 VARCHAR(255) COLLATE NOCASE,
    userDefField4 VARCHAR(255) COLLATE NOCASE,
    userDefField5 VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_CustomSale (
    CustomSaleId INTEGER PRIMARY KEY AUTOINCREMENT,
    CustomId INTEGER,
    SaleDate DATETIME,
    SaleMoney REAL,
    DisCountMoney INTEGER,
    Remark TEXT COLLATE NOCASE
);

CREATE TABLE S_ChatType (
    ClassId INTEGER PRIMARY KEY AUTOINCREMENT,
    nodeName VARCHAR(255) COLLATE NOCASE,
    parentId INTEGER
);

CREATE TABLE S_ChatInfo (
    nodeId INTEGER,
    chatText TEXT COLLATE NOCASE
);

CREATE TABLE S_ChatSetup (
    posTop INTEGER,
    posLeft INTEGER,
    posHeight INTEGER,
    posWidth INTEGER,
    cFontName VARCHAR(255) COLLATE NOCASE,
    cFontColor VARCHAR(255) COLLATE NOCASE,
    cFontSize INTEGER,
    isBold BOOLEAN DEFAULT 0,
    isUnder BOOLEAN DEFAULT 0,
    isIta BOOLEAN DEFAULT 0
);

CREATE TABLE S_PrintCoverTemp (
    PrintCoverTempID INTEGER PRIMARY KEY AUTOINCREMENT,
    customId INTEGER
);

CREATE TABLE S_GroupEmailTemp (
    GroupEmailTempID INTEGER PRIMARY KEY AUTOINCREMENT,
    customId INTEGER
);

CREATE TABLE S_GoodsLib (
    GoodsLibId INTEGER PRIMARY KEY AUTOINCREMENT,
    GoodsTypeId INTEGER NOT NULL,
    GoodsNo VARCHAR(40) COLLATE NOCASE,
    GoodsName VARCHAR(255) COLLATE NOCASE,
    GoodsBar VARCHAR(100) COLLATE NOCASE,
    GoodsUnit VARCHAR(10) COLLATE NOCASE,
    GoodsPrice REAL,
    GoodsStock REAL,
    BuyNowPrice REAL,
    LastPrice REAL,
    SaleAmount REAL,
    BeginUpDate DATETIME,
    GoodsPoint REAL,
    DaySale REAL,
    WeekSale REAL,
    MonthSale REAL,
    riskyStock REAL,
    GoodsRemark VARCHAR(255) COLLATE NOCASE,
    GoodsPic VARCHAR(255) COLLATE NOCASE,
    StrDef1 VARCHAR(100) COLLATE NOCASE,
    StrDef2 VARCHAR(100) COLLATE NOCASE,
    StrDef3 VARCHAR(100) COLLATE NOCASE,
    StrDef4 VARCHAR(100) COLLATE NOCASE,
    IntDef1 INTEGER,
    IntDef2 INTEGER,
    IntDef3 INTEGER,
    RealDef1 REAL,
    LastSaleDate DATETIME,
    GOODSPY VARCHAR(100) COLLATE NOCASE
);

CREATE TABLE S_GoodsType (
    GoodsTypeId INTEGER PRIMARY KEY AUTOINCREMENT,
    TypeNo VARCHAR(20) COLLATE NOCASE,
    TypeName VARCHAR(20) COLLATE NOCASE,
    TypeRemark VARCHAR(255) COLLATE NOCASE,
    PARENTID INTEGER
);

CREATE TABLE S_GoodsProvider (
    GProviderID INTEGER PRIMARY KEY AUTOINCREMENT,
    GProviderNo VARCHAR(20) COLLATE NOCASE,
    GProviderName VARCHAR(200) COLLATE NOCASE,
    GProviderAdd VARCHAR(255) COLLATE NOCASE,
    GWhatSale VARCHAR(255) COLLATE NOCASE,
    GProviderLink VARCHAR(100) COLLATE NOCASE,
    GTel VARCHAR(200) COLLATE NOCASE,
    GMobileNo VARCHAR(100) COLLATE NOCASE,
    GFax VARCHAR(200) COLLATE NOCASE,
    GEmail VARCHAR(255) COLLATE NOCASE,
    GWeb VARCHAR(255) COLLATE NOCASE,
    GOpenBank VARCHAR(255) COLLATE NOCASE,
    GBankID VARCHAR(255) COLLATE NOCASE,
    GRateID VARCHAR(255) COLLATE NOCASE,
    GbankName VARCHAR(255) COLLATE NOCASE,
    GbankCard VARCHAR(255) COLLATE NOCASE,
    GRemark TEXT COLLATE NOCASE,
    StrDef1 VARCHAR(100) COLLATE NOCASE,
    StrDef2 VARCHAR(100) COLLATE NOCASE,
    StrDef3 VARCHAR(100) COLLATE NOCASE,
    StrDef4 VARCHAR(100) COLLATE NOCASE,
    StrDef5 VARCHAR(100) COLLATE NOCASE,
    StrDef6 VARCHAR(100) COLLATE NOCASE,
    StrDef7 VARCHAR(100) COLLATE NOCASE,
    StrDef8 VARCHAR(100) COLLATE NOCASE
);

CREATE TABLE S_BuyMaster (
    BuyMasterID INTEGER PRIMARY KEY AUTOINCREMENT,
    BuyNo VARCHAR(20) COLLATE NOCASE NOT NULL,
    BuyDate DATETIME,
    BuyMoney REAL,
    GProviderID INTEGER,
    BuySubject VARCHAR(255) COLLATE NOCASE,
    BuyRemark VARCHAR(255) COLLATE NOCASE,
    StrDef1 VARCHAR(100) COLLATE NOCASE,
    StrDef2 VARCHAR(100) COLLATE NOCASE,
    StrDef3 VARCHAR(100) COLLATE NOCASE,
    StrDef4 VARCHAR(100) COLLATE NOCASE,
    StrDef5 VARCHAR(100) COLLATE NOCASE,
    NOTPAY DOUBLE,
    PAYMONEY DOUBLE
);

-- S_BuySlave: the lines of one goods item in one purchase form a cost step of that item; each of its lines keeps the
-- step's place (CostStep: the id of the line that began it), the stock, cost and last purchase price before it
-- (StockBefore, CostBefore, LastPriceBefore), its cost rule (CostRule, 1 to 4) and the cost it gave the item
-- (CostAfter), so that a changed or deleted purchase gives the item the cost it would have had without it. Lines of
-- older files have them empty. A cost typed for a line (TypedCost: under rule 4, where the rule gives none, or in
-- the line editor) counts before the rule: the step's typed lines give its cost, weighted by their quantities.
CREATE TABLE S_BuySlave (
    BuySlaveID INTEGER PRIMARY KEY AUTOINCREMENT,
    BuyNo VARCHAR(20) COLLATE NOCASE NOT NULL,
    GoodsLibId INTEGER NOT NULL,
    BuySlavePrice REAL,
    BuySlaveAmount REAL,
    BuySlaveDisCount REAL,
    BuySlaveMoney REAL,
    BuySlaveRemark VARCHAR(255) COLLATE NOCASE,
    StrDef1 VARCHAR(100) COLLATE NOCASE,
    StrDef2 VARCHAR(100) COLLATE NOCASE,
    StrDef3 VARCHAR(100) COLLATE NOCASE,
    StrDef4 VARCHAR(100) COLLATE NOCASE,
    StrDef5 VARCHAR(100) COLLATE NOCASE,
    CostStep INTEGER,
    StockBefore REAL,
    CostBefore REAL,
    CostAfter REAL,
    LastPriceBefore REAL,
    CostRule INTEGER,
    TypedCost REAL
);

CREATE TABLE S_SaleMaster (
    SaleMasterID INTEGER PRIMARY KEY AUTOINCREMENT,
    SaleNo VARCHAR(20) COLLATE NOCASE NOT NULL,
    SaleDate DATETIME,
    SaleMoney REAL,
    CustomID INTEGER,
    HowPay VARCHAR(100) COLLATE NOCASE,
    HowSend VARCHAR(100) COLLATE NOCASE,
    SendDate DATETIME,
    SaleRemark VARCHAR(255) COLLATE NOCASE,
    StrDef1 VARCHAR(100) COLLATE NOCASE,
    StrDef2 VARCHAR(100) COLLATE NOCASE,
    StrDef3 VARCHAR(100) COLLATE NOCASE,
    StrDef4 VARCHAR(100) COLLATE NOCASE,
    StrDef5 VARCHAR(100) COLLATE NOCASE,
    invoiceDate DATETIME,
    DecMoney REAL,
    DecCounter INTEGER,
    IsDecOK INTEGER,
    IncPoint REAL,
    mrefDef1 REAL,
    mrefDef2 REAL,
    mrefDef3 REAL,
    mintDef1 INTEGER,
    mintDef2 INTEGER,
    mintDef3 INTEGER,
    RECIEVEMONEY DOUBLE,
    NOTRECIEVEMONEY DOUBLE,
    RECIEVEFLAG SMALLINT,
    CONTRACTNO VARCHAR(255) COLLATE NOCASE,
    SELFDEF1 VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_SaleSlave (
    SaleSlaveID INTEGER PRIMARY KEY AUTOINCREMENT,
    SaleNo VARCHAR(20) COLLATE NOCASE NOT NULL,
    GoodsLibId INTEGER NOT NULL,
    SaleSlavePrice REAL,
    SaleSlaveAmount REAL,
    SaleSlaveDisCount REAL,
    SaleSlaveMoney REAL,
    SaleSlavePoint REAL,
    SaleSlaveRemark VARCHAR(255) COLLATE NOCASE,
    StrDef1 VARCHAR(100) COLLATE NOCASE,
    StrDef2 VARCHAR(100) COLLATE NOCASE,
    StrDef3 VARCHAR(100) COLLATE NOCASE,
    StrDef4 VARCHAR(100) COLLATE NOCASE,
    StrDef5 VARCHAR(100) COLLATE NOCASE,
    srefDef1 REAL,
    srefDef2 REAL,
    srefDef3 REAL,
    sintDef1 INTEGER,
    sintDef2 INTEGER,
    sintDef3 INTEGER
);

CREATE TABLE S_NotesType (
    NotesTypeId INTEGER PRIMARY KEY AUTOINCREMENT,
    NotesTypeName VARCHAR(100) COLLATE NOCASE
);

CREATE TABLE S_NotesDes (
    NotesDesId INTEGER PRIMARY KEY AUTOINCREMENT,
    NotesTypeId INTEGER,
    NotesDate DATETIME,
    NotesSubject VARCHAR(255) COLLATE NOCASE,
    NotesDes TEXT COLLATE NOCASE
);

CREATE TABLE S_PayoutType (
    PayoutTypeId INTEGER PRIMARY KEY AUTOINCREMENT,
    PayoutNo VARCHAR(10) COLLATE NOCASE,
    PayoutName VARCHAR(100) COLLATE NOCASE,
    PayoutMoney REAL,
    PayoutTypeMemo VARCHAR(255) COLLATE NOCASE,
    userDefField1 VARCHAR(255) COLLATE NOCASE,
    userDefField2 VARCHAR(255) COLLATE NOCASE,
    userDefField3 VARCHAR(255) COLLATE NOCASE,
    userDefField4 VARCHAR(255) COLLATE NOCASE,
    userDefField5 VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_PayoutList (
    PayoutListID INTEGER PRIMARY KEY AUTOINCREMENT,
    PayoutDate DATETIME,
    PayoutName VARCHAR(100) COLLATE NOCASE,
    PayoutMoney REAL,
    PayoutListMemo VARCHAR(255) COLLATE NOCASE,
    SaleNo VARCHAR(20) COLLATE NOCASE,
    userDefField1 VARCHAR(255) COLLATE NOCASE,
    userDefField2 VARCHAR(255) COLLATE NOCASE,
    userDefField3 VARCHAR(255) COLLATE NOCASE,
    userDefField4 VARCHAR(255) COLLATE NOCASE,
    userDefField5 VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_IncomeList (
    IncomeListId INTEGER PRIMARY KEY AUTOINCREMENT,
    IncomeDate DATETIME,
    IncomeName VARCHAR(100) COLLATE NOCASE,
    IncomeMoney REAL,
    IncomeListMemo VARCHAR(255) COLLATE NOCASE,
    userDefField1 VARCHAR(255) COLLATE NOCASE,
    userDefField2 VARCHAR(255) COLLATE NOCASE,
    userDefField3 VARCHAR(255) COLLATE NOCASE,
    userDefField4 VARCHAR(255) COLLATE NOCASE,
    userDefField5 VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_TempMonth (
    TempMonthId VARCHAR(10) COLLATE NOCASE NOT NULL PRIMARY KEY
);

CREATE TABLE Resources (
    ResourceID INTEGER NOT NULL PRIMARY KEY,
    Description VARCHAR(255) COLLATE NOCASE,
    Notes TEXT COLLATE NOCASE,
    ImageIndex SMALLINT,
    ResourceActive BOOLEAN DEFAULT 0,
    UserField0 VARCHAR(100) COLLATE NOCASE,
    UserField1 VARCHAR(100) COLLATE NOCASE,
    UserField2 VARCHAR(100) COLLATE NOCASE,
    UserField3 VARCHAR(100) COLLATE NOCASE,
    UserField4 VARCHAR(100) COLLATE NOCASE,
    UserField5 VARCHAR(100) COLLATE NOCASE,
    UserField6 VARCHAR(100) COLLATE NOCASE,
    UserField7 VARCHAR(100) COLLATE NOCASE,
    UserField8 VARCHAR(100) COLLATE NOCASE,
    UserField9 VARCHAR(100) COLLATE NOCASE
);

CREATE TABLE RecordIDS (
    ResourceID INTEGER,
    EventID INTEGER,
    TaskID INTEGER,
    ContactID INTEGER
);

CREATE TABLE Events (
    RecordID INTEGER NOT NULL PRIMARY KEY,
    StartTime DATETIME,
    EndTime DATETIME,
    ResourceID INTEGER,
    Description VARCHAR(255) COLLATE NOCASE,
    Notes TEXT COLLATE NOCASE,
    Category INTEGER,
    AllDayEvent BOOLEAN DEFAULT 0,
    DingPath VARCHAR(255) COLLATE NOCASE,
    AlarmSet BOOLEAN DEFAULT 0,
    AlarmAdvance INTEGER,
    AlarmAdvanceType INTEGER,
    SnoozeTime DATETIME,
    RepeatCode INTEGER,
    RepeatRangeEnd DATETIME,
    CustomInterval INTEGER,
    UserField0 VARCHAR(100) COLLATE NOCASE,
    UserField1 VARCHAR(100) COLLATE NOCASE,
    UserField2 VARCHAR(100) COLLATE NOCASE,
    UserField3 VARCHAR(100) COLLATE NOCASE,
    UserField4 VARCHAR(100) COLLATE NOCASE,
    UserField5 VARCHAR(100) COLLATE NOCASE,
    UserField6 VARCHAR(100) COLLATE NOCASE,
    UserField7 VARCHAR(100) COLLATE NOCASE,
    UserField8 VARCHAR(100) COLLATE NOCASE,
    UserField9 VARCHAR(100) COLLATE NOCASE
);

CREATE TABLE S_MyField (
    MyFieldID INTEGER PRIMARY KEY AUTOINCREMENT,
    MyFieldName VARCHAR(20) COLLATE NOCASE,
    MyFieldDefault VARCHAR(100) COLLATE NOCASE,
    MyFieldShow VARCHAR(100) COLLATE NOCASE,
    IsShow BOOLEAN DEFAULT 0,
    userDefField1 VARCHAR(255) COLLATE NOCASE,
    userDefField2 VARCHAR(255) COLLATE NOCASE,
    userDefField3 VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_MoneyLog (
    MoneyLogId INTEGER PRIMARY KEY AUTOINCREMENT,
    LogFlag INTEGER,
    LogTime DATETIME,
    OldMoney REAL,
    OldPoint REAL,
    OldCounter INTEGER,
    NewMoney REAL,
    NewPoint REAL,
    NewCounter INTEGER,
    IntDef1 INTEGER,
    IntDef2 INTEGER,
    IntDef3 INTEGER,
    RealDef1 REAL,
    RealDef2 REAL,
    RealDef3 REAL,
    CustomID INTEGER,
    OldEndDate DATETIME,
    newEndDate DATETIME,
    OldCardType INTEGER,
    newCardType INTEGER
);

CREATE TABLE S_RECIEVELIST (
    RECIEVELISTID INTEGER PRIMARY KEY AUTOINCREMENT,
    SaleNo VARCHAR(20) COLLATE NOCASE,
    RECIEVEDATE DATETIME,
    RECIEVEMONEY DOUBLE,
    RECIEVEMEMO VARCHAR(255) COLLATE NOCASE,
    RECIEVEDEF1 VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_MONEYLOG2 (
    MONEYLOGID INTEGER PRIMARY KEY AUTOINCREMENT,
    LOGTIME DATETIME,
    LOGFLAG INTEGER,
    CUSTOMID INTEGER,
    SALENO VARCHAR(20) COLLATE NOCASE,
    USERNAME VARCHAR(40) COLLATE NOCASE,
    REMARK VARCHAR(255) COLLATE NOCASE,
    CHARGETYPE VARCHAR(255) COLLATE NOCASE,
    CHARGEMONEY DOUBLE,
    SALEMONEY DOUBLE,
    CHARGEBONUS DOUBLE
);

CREATE TABLE S_BUYPAYLIST (
    BUYPAYLISTID INTEGER PRIMARY KEY AUTOINCREMENT,
    BUYNO VARCHAR(20) COLLATE NOCASE NOT NULL,
    BUYPAYDATE DATETIME,
    BUYPAYMONEY DOUBLE,
    BUYPAYMEMO VARCHAR(255) COLLATE NOCASE,
    BUYPAYDEF1 VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE S_AUTOCLASSSETUP (
    AUTOCLASSID INTEGER PRIMARY KEY AUTOINCREMENT,
    CLASSID INTEGER,
    SALEMONEY_LOW DOUBLE
);

CREATE TABLE S_GOODSSPLITSETUP (
    GOODSSPLITSETUPID INTEGER PRIMARY KEY AUTOINCREMENT,
    BIGGOODSID INTEGER,
    SMALLGOODSID INTEGER,
    SPLITNUM DOUBLE
);

-- The highest serial issued for each day's sale numbers ("yyyymmdd"), so that a number is never issued twice,
-- also after the day's last sale was deleted.
CREATE TABLE S_SALENUMBERLOG (
    SALEDAY VARCHAR(8) COLLATE NOCASE PRIMARY KEY,
    LASTSERIAL INTEGER NOT NULL
);

-- The highest serial issued for each day's purchase numbers ("yyyymmdd"), as S_SALENUMBERLOG for sales.
CREATE TABLE S_BUYNUMBERLOG (
    BUYDAY VARCHAR(8) COLLATE NOCASE PRIMARY KEY,
    LASTSERIAL INTEGER NOT NULL
);

-- One row per split of large units into small ones, written with the two stock moves.
CREATE TABLE S_GOODSSPLITLOG (
    GOODSSPLITLOGID INTEGER PRIMARY KEY AUTOINCREMENT,
    SPLITTIME DATETIME,
    GOODSSPLITSETUPID INTEGER,
    BIGGOODSID INTEGER,
    SMALLGOODSID INTEGER,
    SPLITNUM DOUBLE,
    BIGAMOUNT DOUBLE,
    SMALLAMOUNT DOUBLE,
    OPERATOR VARCHAR(50) COLLATE NOCASE
);
-- Indexes on what the lists, searches, counters and reminders look up.
CREATE INDEX IX_CustomInfo_nodeId ON S_CustomInfo (nodeId);
CREATE INDEX IX_CustomInfo_CustomName ON S_CustomInfo (CustomName);
CREATE INDEX IX_CustomInfo_mobileNo ON S_CustomInfo (mobileNo);
CREATE INDEX IX_CustomInfo_ContactTel ON S_CustomInfo (ContactTel);
CREATE INDEX IX_CustomInfo_CustomNo ON S_CustomInfo (CustomNo);
CREATE INDEX IX_CustomInfo_NAMEPY ON S_CustomInfo (NAMEPY);
CREATE INDEX IX_CustomInfo_curDate ON S_CustomInfo (curDate);
CREATE INDEX IX_CustomInfo_AlarmDate ON S_CustomInfo (AlarmDate);
CREATE INDEX IX_CustomInfo_endDate ON S_CustomInfo (endDate);
-- The card lists the customers of the same company.
CREATE INDEX IX_CustomInfo_CustomCompany ON S_CustomInfo (CustomCompany);
CREATE INDEX IX_ClassType_prentId ON S_ClassType (prentId);
CREATE INDEX IX_CustomHistory_CustomId ON S_CustomHistory (CustomId);
CREATE INDEX IX_CustomHistory_recTime ON S_CustomHistory (recTime);
-- The home page counts a period's contact records from this index alone (reminders, memos and the records of
-- deleted customers left out).
CREATE INDEX IX_CustomHistory_recTime_recNo_CustomId ON S_CustomHistory (recTime, recNo, CustomId);
CREATE INDEX IX_CustomHistory_nextTime ON S_CustomHistory (nextTime);
CREATE INDEX IX_CustomPhone_Phone ON S_CustomPhone (Phone);
CREATE INDEX IX_CustomPhone_CustomId ON S_CustomPhone (CustomId);
CREATE INDEX IX_CustomHistory_recNo ON S_CustomHistory (recNo);
CREATE INDEX IX_Events_Alarm ON Events (AlarmSet, StartTime, AlarmAdvance, AlarmAdvanceType, SnoozeTime, ResourceID, EndTime, RepeatCode, RepeatRangeEnd);
CREATE INDEX IX_TelRecord_CustomId ON S_TelRecord (CustomId);
CREATE INDEX IX_TelRecord_time ON S_TelRecord (userDefField10);
CREATE INDEX IX_SmsLog_CurTime ON S_SmsLog (CurTime);
CREATE INDEX IX_SmsLog_isOk_CurTime ON S_SmsLog (isOk, CurTime);
CREATE INDEX IX_SmsLog_MobileNo_CurTime ON S_SmsLog (MobileNo, CurTime);
CREATE INDEX IX_ReceiveSms_time ON Receive_Sms (sms_time);
CREATE INDEX IX_ReceiveSms_MobileNo ON Receive_Sms (MobileNo);
CREATE INDEX IX_ReadySms_MobileNo_SmsInfo ON Ready_sms (MobileNo, SmsInfo COLLATE BINARY, SendState);
CREATE INDEX IX_TempReadySms_mobileNo ON Temp_Ready_sms (mobileNo);
CREATE INDEX IX_GoodsLib_GoodsNo ON S_GoodsLib (GoodsNo);
CREATE INDEX IX_GoodsLib_GoodsBar ON S_GoodsLib (GoodsBar);
CREATE INDEX IX_GoodsLib_GoodsName ON S_GoodsLib (GoodsName);
CREATE INDEX IX_GoodsLib_GOODSPY ON S_GoodsLib (GOODSPY);
CREATE INDEX IX_GoodsLib_GoodsTypeId ON S_GoodsLib (GoodsTypeId);
CREATE INDEX IX_BuyMaster_BuyNo ON S_BuyMaster (BuyNo);
CREATE UNIQUE INDEX UX_BuyMaster_BuyNo12 ON S_BuyMaster (BuyNo) WHERE length(BuyNo) = 12;
CREATE INDEX IX_BuyMaster_BuyDate ON S_BuyMaster (BuyDate);
CREATE INDEX IX_BuySlave_BuyNo ON S_BuySlave (BuyNo);
CREATE INDEX IX_BuySlave_GoodsLibId ON S_BuySlave (GoodsLibId);
CREATE INDEX IX_SaleMaster_SaleNo ON S_SaleMaster (SaleNo);
-- Every number the program issues ("yyyymmdd" and a four-digit serial) exists once; numbers of other lengths
-- come only from older files, which may hold the same one twice.
CREATE UNIQUE INDEX UX_SaleMaster_SaleNo12 ON S_SaleMaster (SaleNo) WHERE length(SaleNo) = 12;
CREATE INDEX IX_SaleMaster_SaleDate ON S_SaleMaster (SaleDate);
CREATE INDEX IX_SaleMaster_CustomID ON S_SaleMaster (CustomID);
-- The card counts and sums a customer's sales from this index alone (the walk-in customer has tens of thousands).
CREATE INDEX IX_SaleMaster_CustomID_SaleMoney ON S_SaleMaster (CustomID, SaleMoney);
CREATE INDEX IX_SaleSlave_SaleNo ON S_SaleSlave (SaleNo);
CREATE INDEX IX_SaleSlave_GoodsLibId ON S_SaleSlave (GoodsLibId);
-- A customer's last price of a goods item: the goods' lines newest first.
CREATE INDEX IX_SaleSlave_GoodsLibId_SaleNo ON S_SaleSlave (GoodsLibId, SaleNo);
CREATE INDEX IX_PayoutList_SaleNo ON S_PayoutList (SaleNo);
CREATE INDEX IX_PayoutList_PayoutDate ON S_PayoutList (PayoutDate);
CREATE INDEX IX_IncomeList_IncomeDate ON S_IncomeList (IncomeDate);
CREATE INDEX IX_RecieveList_SaleNo ON S_RECIEVELIST (SaleNo);
-- The money received in a date range (profit analysis).
CREATE INDEX IX_RecieveList_RECIEVEDATE ON S_RECIEVELIST (RECIEVEDATE);
CREATE INDEX IX_BuyPayList_BUYNO ON S_BUYPAYLIST (BUYNO);
CREATE INDEX IX_MoneyLog2_CUSTOMID ON S_MONEYLOG2 (CUSTOMID);
CREATE INDEX IX_MoneyLog2_LOGTIME ON S_MONEYLOG2 (LOGTIME);
CREATE INDEX IX_MoneyLog2_SALENO ON S_MONEYLOG2 (SALENO);
CREATE INDEX IX_Events_kind_key ON Events (UserField0, UserField1);
CREATE INDEX IX_Events_StartTime ON Events (StartTime);
-- Repeating events by their kind, whether they follow a lunar date, and their month and day ("MM-dd" of the stored
-- start): the calendar finds the repeating events of a range from this index alone.
CREATE INDEX IX_Events_repeat_monthday ON Events (RepeatCode, coalesce(UserField4, '') <> '', substr(StartTime, 6, 5));
-- The length of the longest one-off event, which bounds how far back the calendar views look for events that reach
-- into the days they show.
CREATE INDEX IX_Events_span ON Events (ResourceID, julianday(EndTime) - julianday(StartTime))
    WHERE coalesce(RepeatCode, 0) <= 0;

-- Rows that must exist.
-- UserDefField4: the pinyin search columns of S_CustomInfo are filled.
INSERT INTO S_DBInfo (DBVersion, UserDefField2, UserDefField3, UserDefField4, UserDefField5)
    VALUES ('4.1', 'yes', 'yes', 'yes', 'yes');
INSERT INTO S_ComSetup (Comport, ComRate, IsAutoRecieve, IsBeepError, IsShowTel, TelPort, TelRate, PortType3, PortType4,
                        Comport2, faceNum, userDefField1, userDefField2)
    VALUES ('', 9600, 0, 0, 1, '', '1200', '专用猫', '', '', 0, '60', '常规');
INSERT INTO S_CompanyName (CompanyName, CompanyRemark) VALUES ('', '');
-- The directory of the first customers, the default one of new customers ("nodeid.ini" ships with its id).
INSERT INTO S_ClassType (ClassId, NodeName, prentId) VALUES (1, '我的客户', 1);
INSERT INTO S_User (user_name, user_Pass) VALUES ('管理员', '');
INSERT INTO Resources (ResourceID, Description) VALUES (1, 'Admin');
INSERT INTO S_MyField (MyFieldName, MyFieldDefault, MyFieldShow, IsShow) VALUES
    ('MyField1', '自定义字段1', '自定义字段1', 1),
    ('MyField2', '自定义字段2', '自定义字段2', 1),
    ('MyField3', '自定义字段3', '自定义字段3', 1),
    ('MyField4', '自定义字段4', '自定义字段4', 1),
    ('MyField5', '自定义字段5', '自定义字段5', 1),
    ('MyField6', '自定义字段6', '自定义字段6', 1),
    ('MyField7', '自定义字段7', '自定义字段7', 1),
    ('MyField8', '自定义字段8', '自定义字段8', 1),
    ('MyField9', '自定义字段9', '自定义字段9', 1);
