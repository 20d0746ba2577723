#pragma once

#include "customers/logic/AreaAids.h"
#include "customers/logic/CardQueries.h"
#include "customers/logic/CustomerRecord.h"
#include "customers/logic/CustomerSave.h"
#include "platform/FormBase.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QPointer>

#include <memory>

class DataGrid;
class PagedQueryModel;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTimer;
class QTreeWidget;

namespace Ui {
class TFEditPerson;
}

/**
 * The customer card: shows and edits one customer, adds new ones, completes area, carrier and
 * birthday fields while the user types, and saves the customer with everything that depends on him.
 * Several cards may be open at once; each keeps its own state.
 */
class TFEditPerson : public FormBase
{
    Q_OBJECT
public:
    explicit TFEditPerson(QWidget* owner = nullptr);
    ~TFEditPerson() override;

    static const QString kNoDirectory; // "请选择目录"

    /// Loads a customer (its id as text) in mode "EDIT"; false when there is no such customer.
    bool EditState(const QString& customid);
    /// The add command "新增(&A)": starts a new customer in the new-customer directory.
    void BB_appendClick();
    /// Writes the new-customer directory (`E_nodeId`) and the directory box (`E_className`).
    void setNewCustomerDirectory(int classId, const QString& name);
    /// Saves the card; true when the record is on file (or there was nothing to save).
    bool SaveCustomer();

    // Services for the windows that open a card.
    void setCompany(const QString& sAreaCode, const QString& sProvince, const QString& sCity, const QString& sPostCode,
        const QString& sCompanyName, const QString& sAddress, const QString& sWeb);
    /// Starts a new customer (in the default directory, if any) filled from an online shop's order; empty values are
    /// left alone, and the values given replace what the city lookup fills in.
    void AppendTaobaoData(const QString& sName, const QString& sMobile, const QString& sTel, const QString& sCity,
        const QString& sProvince, const QString& sRegion, const QString& sPostCode, const QString& sAddress,
        const QString& sEmail, const QString& sWangwang);
    void setIncallNum(const QString& telNum) { m_incallNum = telNum; }
    QString getIncallNum() const { return m_incallNum; }
    void setTelChanged() { m_marks.telChanged = true; }
    void setMobileChanged() { m_marks.mobileChanged = true; }
    /// Fills area code, city, province and post code from the number origin of an 11-character mobile number.
    void Mobile2City(const QString& AMobileNo);
    /// Looks an area code up unless another area lookup is running.
    void setArea(const QString& sTelCode);
    void telToArea(const QString& sTelCode);
    void cityToArea(const QString& sCityName);
    /// The date the perpetual calendar hands back.
    void setBirthDate(const QDateTime& birthDate);
    /// Copies the default area ("DefaultArea.xml") into the record.
    void FillDefaultArea();
    /// The company chosen in the company search.
    void setCustomCompany(const QString& company);
    /// Writes a column of the record as the card's own routines do (the field on screen follows).
    void setFieldValue(const QString& column, const QVariant& value);

    // State of this card.
    QString mode() const { return m_mode; }
    int currentCustomId() const { return m_customId; }
    /// The dial through a phone on the network of the two number labels; null while the phone link has none.
    QObject* networkDial() const { return m_networkDial; }
    QString currentCustomName() const { return m_customName; }
    int closeModalResult() const { return m_closeResult; }
    /// Marks the card as having saved (a customer opened from its duplicate list was saved).
    void setChildSaved() { m_closeResult = mrOk; }
    const CustomerRecord& record() const { return m_record; }
    /// Whether the user changed the record: the values the add command fills in do not count.
    bool hasUnsavedChanges() const;
    const CustomerSaveMarks& marks() const { return m_marks; }
    bool isLunarChanged() const { return m_lunarChanged; }

    /// Disables "新增(&A)" and the contact commands for this visit (a caller that is itself a contact editor).
    void disableRecordCommands();

    // The "客户跟踪" tab.
    /// "添加跟踪记录": a new contact record for this customer in the contact editor.
    void appendContactClick();
    /// "修改跟踪记录" (and a double click): the focused record in the contact editor.
    void editContactClick();
    /// "删除跟踪记录": the focused record and its reminder, after a question.
    void deleteContactClick();
    /// Turns the lower page control to a page ("特别提醒" is 1).
    void showLowerPage(int index);

    /// Shows the duplicate list when the statement finds customers.
    void ShowRepeatList(const BoundQuery& query);

    // The customer's messages.
    /// "短信(&M)": the single-send window for the mobile number, with a greeting.
    void smsClick();
    /// "已发短信" and "已收短信": the customer's sent and received messages.
    void sentSmsClick();
    void receivedSmsClick();

    // The telephone side, served by the phone link once its windows are there.
    /** The call windows the card opens; empty members leave their commands disabled. */
    struct Telephone
    {
        /// "拨号": the dialing window for the loaded customer, shown modally.
        std::function<void(TFEditPerson* card)> dial;
        /// Makes a call recorder for a call row (customer id, area code, landline, mobile, number as received,
        /// call kind) and docks it into the card; false when there is none (the caller writes the row itself).
        std::function<bool(TFEditPerson* card, int customId, const QString& areaCode, const QString& landline,
            const QString& mobile, const QString& incall, const QString& callKind)>
            dockRecorder;
        /// "来去电次数": the calls of the loaded customer in the call search, shown modally.
        std::function<void(TFEditPerson* card, int customId)> callLog;
        /// Made with each card: a click on "联系电话" or "手机" dials through a phone on the network.
        std::function<QObject*(TFEditPerson* card, QLabel* telLabel, QLabel* mobileLabel)> networkDial;
    };
    static void setTelephone(Telephone telephone);
    static const Telephone& telephone();

    /** The message windows the card opens; empty members leave their buttons disabled ("尚未提供"). */
    struct Messages
    {
        /// "短信(&M)": the single-send window for a number, with a text to start from.
        std::function<void(TFEditPerson* card, const QString& number, const QString& text)> send;
        /// "已发短信" and "已收短信": the sent and received messages of a number under a title, shown modally.
        std::function<void(TFEditPerson* card, const QString& title, const QString& number)> sentLog;
        std::function<void(TFEditPerson* card, const QString& title, const QString& number)> receivedLog;
    };
    static void setMessages(Messages messages);
    static const Messages& messages();

    /** The shop's windows the card opens; empty members leave their buttons disabled ("尚未提供"). */
    struct Shop
    {
        /// "销售登记(F9)": a new sale for the customer, shown modally.
        std::function<void(TFEditPerson* card, int customId)> saleAppend;
        /// "销售记录": the customer's sales list, shown modally; true when it changed sales.
        std::function<bool(TFEditPerson* card, int customId, const QString& name)> salesList;
        /// "充值": the top-up window for a stored customer and the balance on screen; true when it topped up.
        std::function<bool(TFEditPerson* card, int customId, double balance)> changeMoney;
        /// "日志": the member-card log of a stored customer.
        std::function<void(TFEditPerson* card, int customId)> cardLog;
        /// "打印快递单": the waybill window with the recipient as the card shows it (name, destination, province,
        /// city, address, company, telephone, mobile), shown modally.
        std::function<void(TFEditPerson* card, const QStringList& recipient)> waybill;
    };
    static void setShop(Shop shop);
    static const Shop& shop();
    /// "销售登记(F9)" and "销售记录" (the latter refused to a user denied the sales management, L15).
    void saleAppendClick();
    /// "充值" and "日志".
    void changeMoneyClick();
    void cardLogClick();
    /// "打印快递单".
    void waybillClick();
    void saleListClick();

    /** The follow-up windows the card opens; empty members leave their buttons disabled ("尚未提供"). */
    struct Followup
    {
        /// "万年历": the perpetual calendar as a date picker over the card, at `shown`; the date handed back, or
        /// an invalid one when none was.
        std::function<QDate(TFEditPerson* card, const QDate& shown)> pickDate;
        /// The special reminder editor for a customer: a new reminder (`historyId` 0) or a stored one, shown
        /// modally; true when it saved.
        std::function<bool(TFEditPerson* card, int customId, int historyId)> specialReminder;
        /// The memo note editor, in the same way.
        std::function<bool(TFEditPerson* card, int customId, int historyId)> memo;
        /// The contact record editor, in the same way.
        std::function<bool(TFEditPerson* card, int customId, int historyId)> contactRecord;
        /// Deletes a contact record, a special reminder or a memo note with its reminder, in one transaction;
        /// false with the error text.
        std::function<bool(int historyId, QString* error)> removeContactRecord;
        std::function<bool(int historyId, QString* error)> removeNotice;
        std::function<bool(int historyId, QString* error)> removeRemark;
    };
    static void setFollowup(Followup followup);
    static const Followup& followup();
    /// "万年历": a date picked becomes the birthday.
    void cnCalClick();
    // The "特别提醒" and "备忘记事" tabs.
    void noticeAddClick();
    /// "修改特别提醒" and a double click on a row.
    void noticeEditClick();
    /// "删除特别提醒": the focused reminder and its calendar event, after a question.
    void noticeDeleteClick();
    void remarkAddClick();
    void remarkEditClick();
    void remarkDeleteClick();

    /// Docks a call recorder into the card's recorder panel (an earlier one goes) and shows the panel.
    void dockRecorder(QWidget* recorder);
    QWidget* dockedRecorder() const;
    /// The card's caption, name, and the number field of an incoming call emphasised.
    void emphasiseCaller(bool mobile);
    void emphasiseName();
    /// Focuses the mobile field, or the phone field with `key` selected in it.
    void focusCallerNumber(const QString& key);
    /// Moves the card by this much from where it would show (a second incoming card beside the first).
    void shiftBy(const QPoint& offset) { m_shift = offset; }

    /// The handset messages: the docked recorder's "开始录音" or "停止", when it is enabled.
    Q_INVOKABLE void WMHandsetOff();
    Q_INVOKABLE void WMHandsetOn();

signals:
    /// After every successful save, with the customer's id.
    void customerSaved(int customId);

protected:
    bool canClose() override;
    int closeResult() const override { return m_closeResult; }
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    /// Whether a lookup in "city.xml" found its entry; a file that cannot be read is reported.
    static bool areaFound(AreaAids::Lookup found, const QString& error);
    enum class FieldType {
        Line,
        Combo,
        FixedCombo,
        IndexCombo,
        Memo,
        Date,
        Spin,
        Money,
        Display,
        DisplayDate,
        DisplayMoney
    };
    struct Binding
    {
        QString column;
        QWidget* widget = nullptr;
        FieldType type = FieldType::Line;
    };

    void bindFields();
    void bind(const QString& column, QWidget* widget, FieldType type);
    const Binding* bindingOf(const QString& column) const;
    const Binding* bindingOf(const QWidget* widget) const;
    void showField(const Binding& b);
    void showAllFields();
    void widgetEdited(const Binding& b);
    /// The user finished a field (Enter or leaving it); handlers run when its value changed.
    void commitField(QWidget* widget);
    void fieldCommitted(const QString& column);
    void commitFocusedField();

    void readDirectories();
    void fillPickLists();
    void loadFieldCaptions();
    void loadTypes();
    void applyRights();
    void showCounts();
    void setOutwardCommandsEnabled(bool loaded);
    void setServiceEndLine();
    void showBelongNames();
    /// The other-directories button: the directories ticked in the picker become the customer's.
    void belongClick();
    /// "自定义字段设置": the captions of the user-named fields, shown again after a save.
    void myDefSetupClick();
    void chooseDirectory();
    void loadLowerLists();
    void closeLowerLists();
    void loadContacts();
    void setContactCommandsEnabled(bool loaded);
    void loadNotices();
    void loadRemarks();
    void setFollowupCommandsEnabled(bool loaded);
    void loadSales(const QString& goodsName = {}, const QString& goodsNo = {});
    /// The sales tab and its search for a stored customer.
    void openSales();
    /// The customer's goods names into "产品名称", read by a worker.
    void fillGoodsNames();
    void loadSameCompany();
    /// A typed company: the names on file that hold it or that it holds, to choose one of them instead.
    void checkSimilarCompanies();
    /// "单位列表": a company name on file, chosen in the company search.
    void companyListClick();
    /// "客户类型": the type list; the card reads its types again after a change.
    void customTypeClick();
    void updateLowerCaptions();
    void addSameCompanyContact();
    void editSameCompanyContact();
    void deleteSameCompanyContacts();

    void mobileCommitted();
    bool carrierChanged();
    void idCardCommitted();
    void birthChanged();
    /// A lunar list was closed or left, or the card is saved: a changed lunar date becomes the birthday; false after
    /// saying that the lists hold a date that does not exist.
    bool lunarClosed();
    void fieldLeft(QWidget* widget);
    void showPhoto();
    void browsePhoto();
    void savePickList(QComboBox* combo, const QString& fileName);
    void editPickList(QComboBox* combo, const QString& fileName, const QString& caption);
    void cityLabelMenu();
    /// The QQ, web and shop-messenger labels open their addresses.
    void openLink(QLabel* label);
    void makeNormalWindow();
    void focusField(const QString& column);
    bool askArea(const QString& question, const QString& column, const QString& tableValue);

    bool askClose();
    void saveClicked();
    void saveAndCloseClicked();
    bool writeReminder(const ReminderRequest& request, QString* error);
    void remindersRolledBack();
    void notifyOpener(int customId);
    void notifyMainWindow();

    std::unique_ptr<Ui::TFEditPerson> ui;
    QList<Binding> m_bindings;
    QMap<int, QString> m_directoryNames;
    QList<DirectoryRow> m_directories;
    QStringList m_positions;
    QStringList m_parts;

    CustomerRecord m_record;
    QHash<QString, QVariant> m_newDefaults; // what the add command filled in, by lower-case column
    bool m_recordOpen = false;
    int m_customId = -1;
    QObject* m_networkDial = nullptr;
    QString m_customName;
    QString m_mode;
    int m_closeResult = mrCancel;
    CustomerSaveMarks m_marks;
    bool m_lunarChanged = false;
    bool m_companyTyped = false;
    bool m_areaUpdating = false;
    bool m_loading = false;
    bool m_closeApproved = false;
    bool m_shownOnce = false;
    QWidget* m_leftByEnter = nullptr;
    bool m_exitStopped = false;
    bool m_recordCommandsOff = false;
    QList<QObject*> m_lunarPopups;
    // A lunar list's drop-down hid and its pick (if any) is not taken yet.
    bool m_lunarPopupClosing = false;
    QList<QObject*> m_myFields;
    QTimer* m_cityMenuTimer = nullptr;
    bool m_cityDoubleClicked = false;
    QString m_incallNum;
    QString m_addingTitle; // the title the add command gives back after a save retitled the card
    QPoint m_shift;
    QString m_chosenCompany;
    QStringList m_companyFill; // what setCompany filled in, in the order of its parameters
    bool m_companyKept = false; // each new customer of the card takes m_companyFill (colleagues of one company)
    QDateTime m_chosenDate;

    PagedQueryModel* m_hisModel = nullptr;
    PagedQueryModel* m_noticeModel = nullptr;
    PagedQueryModel* m_remarkModel = nullptr;
    PagedQueryModel* m_saleModel = nullptr;
    PagedQueryModel* m_companyModel = nullptr;
    int m_goodsNamesAsked = 0; // the last reading of the goods names; older answers are dropped
};

/// The current customer card: the one its opener registered last.
extern QPointer<TFEditPerson> FEditPerson;
