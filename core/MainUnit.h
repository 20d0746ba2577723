#pragma once

#include <QColor>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>

class DatabaseCommands;
class GlobalHotKeys;
class MainLock;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;
class QTextBrowser;
class QWidget;

/**
 * The main window: the hub from which every part of the program is opened, with the home page of
 * counters, the tray icon and the hot keys. Closing it hides it to the tray; the exit command ends the program.
 */
class TFMainFrm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TFMainFrm(QWidget* parent = nullptr);
    ~TFMainFrm() override;
    TFMainFrm(const TFMainFrm&) = delete;
    TFMainFrm& operator=(const TFMainFrm&) = delete;

    // Services for the other windows.
    void setIsNeedSave(bool aIsNeedSave) { GIsNeedSave = aIsNeedSave; }
    bool isNeedSave() const { return GIsNeedSave; }
    void setIsPrintCover(bool aIsPrintCover) { GIsPrintCover = aIsPrintCover; }
    bool isPrintCover() const { return GIsPrintCover; }

    /// Commands whose windows live in other subsystems: the icon tags (101 …) and these hot-key commands.
    enum HotKeyCommand {
        CmdNewCustomer = 1002, // F2
        CmdCustomerSearch = 1003, // F3
        CmdCardNumber = 1006, // F6
        CmdScreenDial = 1101, // Ctrl+F1
        CmdOrderPage = 1102, // Ctrl+F2
        // The home page's period counters: 1201 + the counter's place (new customers, contact records, sales,
        // sent messages; each today, this week, this month).
        CmdTodayCustom = 1201,
        CmdWeekCustom = 1202,
        CmdMonthCustom = 1203,
    };
    /// Sets the window a command opens; the start routine sets them before the main window exists.
    static void setCommand(int command, std::function<void()> run);
    static void clearCommands();

    void NowPrintCover();
    QString getUserName() const;
    QString getApplicationPath() const { return m_applicationPath; }
    /// The default directory of new customers from "nodeid.ini"; false when there is none.
    bool getDefaultClass(int& iClassID, QString& sNodeName);
    /// Registers (true) or gives back (false) the hot key Ctrl+F1; answers whether that worked.
    bool RegCTRF1(bool AReg);
    void setcardSN(const QString& scardno) { GCARDSN = scardno; }
    QString cardSN() const { return GCARDSN; }
    bool isAreaCode(const QString& sTelCode) const;
    /// Brings the window back from the tray.
    void ShowMainForm();

    // Counter refreshes, called by the windows that write.
    void statCustom();
    void statHis();
    void statSell();
    void StatAlreadySms();
    void StatTotal();
    void statTodayTel();
    int totalSaleNum() const { return FTotalSaleNum; }

    /// Status panel 0, written by the phone link.
    void setStatusText(const QString& text);
    QString statusText() const;
    /// The pending-message tile, written by the outbox.
    void setWaitSmsText(const QString& text);

    /// Runs the command of an icon or link tag (100 × section + position, 7xx for the links).
    void runCommand(int tag);
    /// Fills the centre panel with the icons of a section (1, 2, 4, 5 or 6) and selects its button.
    void selectSection(int section);
    int selectedSection() const { return m_section; }

    // Backup, restore and database switch (DatabaseCommands), and the idle lock (MainLock).
    void setBackFlag(int aFlag, const QString& InitDir);
    void setChangedDB(const QString& sFile);
    /// True when the file starts as a zip ("PK") or RAR ("Rar!") archive.
    static bool isZipFile(const QString& sFileName);
    void readBackIni();
    DatabaseCommands* databaseCommands() const { return m_database; }
    MainLock* mainLock() const { return m_lock; }
    /// The company name across the top (empty stays empty).
    void setTitleText(const QString& name);

    /// The exit command: asks, offers a backup when data changed, then closes for good.
    void N_exitClick();
    /// The system ends the session: the program goes without asking.
    void endSession();

    enum HotKey { HK_F2 = 1, HK_F3, HK_F6, HK_CTRLF2, HK_CTRLF9, HK_CTRLF1 };
    /// What a hot key does; nothing while no user is logged in.
    void hotKeyPressed(int id);
    bool isHotKeyRegistered(int id) const;

signals:
    /// The exit went through: the window goes and the program is to end.
    void closedForGood();

protected:
    /// Whether the desktop shows tray icons; without a tray, closing minimises instead of hiding.
    virtual bool trayAvailable() const;

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    void buildTray();
    QWidget* buildTopBar();
    QWidget* buildLeftColumn();
    QWidget* buildTopStrip();
    QWidget* buildCounters();
    QWidget* buildRightPanel();
    QLabel* linkLabel(const QString& name, const QString& text, int tag);
    void setHoverColours(QLabel* label);

    void registerHotKeys();
    void unregisterHotKeys();
    void quickSale();

    void fillSection(int section);
    /// The logged-in user's name in the status bar and his rights on the menus.
    void applyLoggedInUser();
    void applySectionRights(int section);
    void setSalesCountersEnabled(bool enabled);
    QString helpPageOf(int section) const;
    void loadHelpPage();
    void N_helpTopicClick();
    void readHelpTip();
    void N_HelptipClick();
    void openHelpLink(int tag);

    void showCountError(const QString& error);
    void showReward(int monthSales);
    void openFromTray();
    bool askStopSending();

    // State named as the rest of the program knows it.
    bool GIsExit = false;
    bool GIsNeedSave = false;
    bool GIsPrintCover = false;
    QString GUserName;
    bool FNoF3 = false;
    bool FHideHelpTip = false;
    QColor FMainColor;
    QColor FOldColor;
    int FTotalSaleNum = 0;
    QString GCARDSN;

    QString m_applicationPath;
    int m_section = 0;
    GlobalHotKeys* m_hotKeys = nullptr;
    DatabaseCommands* m_database = nullptr;
    MainLock* m_lock = nullptr;

    QLabel* AALTitle = nullptr;
    QLineEdit* edtPY = nullptr;
    QLabel* lblshutdown = nullptr;
    std::array<QLabel*, 5> m_sectionButtons {};
    QLabel* lblGuerdon = nullptr;
    std::array<QLabel*, 18> m_rewardSlots {};
    QWidget* pcenter = nullptr;
    QTextBrowser* EmbeddedWB1 = nullptr;
    QAction* N_Helptip = nullptr;
    QLabel* lblWaitSms = nullptr;
    QLabel* lblTodayTel = nullptr;
    QLabel* lblTodayCall = nullptr;
    std::array<QLabel*, 12> m_counters {};
    QLabel* lblTotal = nullptr;
    QLabel* lblTotalCustom = nullptr;
    QLabel* lblTotalHis = nullptr;
    QLabel* lblTotalSale = nullptr;
    QLabel* lblTotalSms = nullptr;
    QLabel* m_statusPanel0 = nullptr;
    QLabel* m_statusPanel1 = nullptr;
    QSystemTrayIcon* CoolTrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
};

extern QPointer<TFMainFrm> FMainFrm;
