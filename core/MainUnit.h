#pragma once

#include "core/MainCommands.h"

#include <QColor>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class CardReader;
class DatabaseCommands;
class QuickSearchBox;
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

    /// Sets the opener of a command: the one line that enables a command once its window is there. The start
    /// routine sets them before the main window exists; a window that is open follows at once.
    static void setCommand(MainCommand command, std::function<void()> run);
    /// Starts decoding the window's pictures on a worker, so that the window, built later, finds them ready (the
    /// start does it while the login is up). Without it the window decodes them itself.
    static void decodePicturesAside();
    static bool hasCommand(MainCommand command);
    static void clearCommands();
    /** The outbox's sending as the closing asks about it: whether it runs, and how it is stopped. */
    struct Sending
    {
        std::function<bool()> running;
        std::function<void()> stop;
    };
    static void setSending(Sending sending);
    /// The command of a section icon (its tag, 100 × section + position), if the tag is one.
    static std::optional<MainCommand> iconCommand(int tag);

    /// Opens the envelope window.
    void NowPrintCover();
    QString getUserName() const;
    QString getApplicationPath() const { return m_applicationPath; }
    /// The default directory of new customers from "nodeid.ini"; false when there is none.
    bool getDefaultClass(int& iClassID, QString& sNodeName);
    /// Registers (true) or gives back (false) the hot key Ctrl+F1; answers whether that worked. The key is taken
    /// only while the screen dial is there.
    bool RegCTRF1(bool AReg);
    /// The default customer of the quick sale ("retailconfig.ini"), empty for a walk-in customer.
    QString quickSaleCustomer();
    /// A card reader may send blanks around the number: the number is kept without them.
    void setcardSN(const QString& scardno) { GCARDSN = scardno.trimmed(); }
    /// "查询会员卡号" and F6: the number window, then the lookup of what it took.
    void inputCardNumber();
    /// The customer with this card number: his card, the list of several, or (when the user wants) a new one.
    void FindCustomByCardNo(const QString& sCardNo);
    /// The quick search of the top bar.
    QuickSearchBox* quickSearch() const { return m_quickSearch; }
    CardReader* cardReader() const { return m_cardReader; }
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

    /// Runs a command; nothing while its window is not there.
    void runCommand(MainCommand command);
    /// Shows which commands are there (after openers were set or cleared).
    void refreshCommands();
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
    void changeEvent(QEvent* event) override;

private:
    void buildMenus();
    void buildTray();
    /// Without a tray, the tray menu's lock commands go into "系统设置" (and leave it when a tray comes).
    void placeTrayCommands();
    // Each part is made in the central widget, where the layouts put it.
    QWidget* buildTopBar(QWidget* parent);
    QWidget* buildLeftColumn(QWidget* parent);
    QWidget* buildTopStrip(QWidget* parent);
    QWidget* buildCounters(QWidget* parent);
    QWidget* buildRightPanel(QWidget* parent);
    QLabel* linkLabel(const QString& name, const QString& text, std::function<void()> run);
    void setHoverColours(QLabel* label);

    /// Takes the hot keys whose commands are there and gives back the others.
    void syncHotKeys();
    void unregisterHotKeys();
    /// Enables the controls whose commands are there and marks the others as not provided.
    void applyCommands();
    void bindCommand(QObject* control, MainCommand command);
    void runIcon(int tag);

    void fillSection(int section);
    /// Shows the button of this index (0 to 4) hovered and no other; -1 for none.
    void showSectionHover(int index);
    /// The logged-in user's name in the status bar and his rights on the menus.
    void applyLoggedInUser();
    void applySectionRights(int section);
    void applyIconStates();
    QString helpPageOf(int section) const;
    /// Whether a control of this window (by object name) or a hot key ("F2", "Ctrl+F9") is there to use now.
    bool isAvailable(const QString& name) const;
    void loadHelpPage();
    void N_helpTopicClick();
    void readHelpTip();
    void N_HelptipClick();
    void openHelpLink(const QString& url);

    void showCountError(const QString& error);
    void countInBackground();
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
    int m_hoveredSection = -1;
    GlobalHotKeys* m_hotKeys = nullptr;
    DatabaseCommands* m_database = nullptr;
    MainLock* m_lock = nullptr;
    QuickSearchBox* m_quickSearch = nullptr;
    CardReader* m_cardReader = nullptr;
    bool m_ctrlF1Wanted = false;
    bool m_salesCountersDenied = false;
    QList<QPair<QPointer<QObject>, MainCommand>> m_commandControls;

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
    QMenu* m_setupMenu = nullptr;
    QAction* m_trayCommandsSeparator = nullptr;
};

extern QPointer<TFMainFrm> FMainFrm;
