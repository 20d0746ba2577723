#pragma once

/**
 * Every command of the main window, by name: its icons, menu items, links, tiles, counters and hot keys.
 * A command runs the opener that its subsystem registers (TFMainFrm::setCommand); until then it is shown
 * disabled with the tip "尚未提供", and its hot key is left to other programs.
 */
enum class MainCommand {
    // Customer section, icons 101 to 107.
    CustomerManager, // TFManPerson
    CustomerList, // TFSearchPerson, also while a list is open
    ContactSearch, // TFSearchHistory
    CustomerTypeStats, // TFStateCustomType
    CompanyGrouping, // TFCompanyUser
    CallLog, // TFSearchTel
    Directories, // TFManContact; also the link "客户分类设置"
    // Message section, icons 201 to 207.
    SendOneSms, // TFSendOneSms
    GroupSend, // TFGroupSend
    ReceivedSms, // TFRecieveSms
    SentSms, // TFLogQry
    DownloadSms, // TFDownFlexSms
    SmsLibrary, // TFManSmsLib
    NumberListSms, // TFTxtSms
    // Goods section, icons 401 to 408.
    GoodsLibrary, // TFManGoodsLib
    Purchases, // TFManGoodsBuy
    SaleEntry, // TFEditGoodsSale for a walk-in customer; also the tile "销售登记"
    SalesList, // TFManGoodsSale
    SalesStats, // TFStatWin
    SaleLineSearch, // TFSearchGoodsSale
    ProfitAnalysis, // TFGainStat
    Providers, // TFManProvider
    // Expense section, icons 501 to 505.
    ExpenseItems, // TFManPayoutName
    Expenses, // TFManPayoutList
    ExpenseStats, // TFStatPayout
    MonthlyExpenses, // TFStatPayoutMonth
    OtherIncome, // TFManIncomeList
    // Tool section, icons 601 to 607.
    QuickChat, // TFQuickChat
    Envelopes, // TFPrintCover (NowPrintCover)
    Waybills, // TFPrintExpress
    Cheques, // TFPrintCheck
    NumberOrigin, // TFTELFrom
    PerpetualCalendar, // TFCnCal
    Notebook, // TFManNotes
    // Menus and the tray.
    ImportCustomers, // N_import, TFNewImport
    SwitchDatabase, // N_ChangeDB
    Backup, // N_backDB; the exit offers a backup only when it is there
    Restore, // N_restoreDB
    CardNumber, // N_InputCardSN and F6
    ImportShopBuyers, // N_ImportTaobaoB, TFImportBuyer
    OrderFromClipboard, // N_OrderFromClipboard: the order page the user copied, as Ctrl+F2 reads it
    PhoneBookDownload, // N_SimBook, TFDownFlexPB
    DeviceSettings, // N_comSetup, TFComSetup; also the link "通讯设置"
    CompanyName, // N_companyName, TFEditComapny; also a double click on the company title
    CheckUpdate, // N_CheckVer, TFCheckVer
    About, // N_about and the tray's "关于(&A)", TFabout
    LockSettings, // N_LockSetup
    LockNow, // N_LockMain
    // Hot keys.
    NewCustomer, // F2
    CustomerSearch, // F3
    ScreenDial, // Ctrl+F1
    OrderPage, // Ctrl+F2
    QuickSale, // Ctrl+F9: the sale entry for TFMainFrm::quickSaleCustomer()
    // Home page counters (customers, contact records, sales, sent messages; each today, this week, this month).
    TodayCustomers,
    WeekCustomers,
    MonthCustomers,
    TodayContacts,
    WeekContacts,
    MonthContacts,
    TodaySales,
    WeekSales,
    MonthSales,
    TodaySms,
    WeekSms,
    MonthSms,
    // Home page tiles.
    IncomingCallsToday, // TFSearchTel on "来电"
    OutgoingCallsToday, // TFSearchTel on "去电"
    Outbox, // shows FSmsState
    Calendar, // shows FMySch
};

/// The number of commands (for walking them all).
inline constexpr int kMainCommandCount = int(MainCommand::Calendar) + 1;
