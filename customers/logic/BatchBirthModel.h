#pragma once

#include "customers/logic/CustomerBook.h"
#include "customers/logic/CustomerQueries.h"
#include "platform/logic/PagedQueryModel.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <optional>

class CustomerCalendar;

/**
 * Birthdays and birthday reminders of many customers as an editable table. What opening derives (birthdays from
 * identity card numbers, lunar fields from birthdays) and what the user sets is held apart from the stored rows
 * until it is saved: rows the user touched by customer id, commands over all rows as one rule. Saving writes the
 * changed columns and the birthday reminders in one transaction.
 */
class BatchBirthModel : public PagedQueryModel
{
    Q_OBJECT
public:
    /// The birthday fields of one customer.
    struct Birth
    {
        QString kind; // userDefField5: 不提醒 / 公历提醒 / 农历提醒
        QString lead; // userDefField4: days of warning, 0 to 18
        QString personId;
        QDate birth;
        int cnYear = 0;
        int cnMonth = 0;
        int cnDay = 0;

        bool operator==(const Birth&) const = default;
    };

    /// What a typed identity card number did.
    enum class IdOutcome {
        Cleared, // no number
        WrongLength, // not 15 or 18 characters: no birthday from it
        Invalid, // no date, a future one or a wrong check character
        Set, // the empty birthday became the number's
        Replaced, // a different birthday was replaced by the number's
        Same, // the birthday was the number's already
    };

    struct Column
    {
        const char* field;
        const char* title;
        bool editable;
    };
    static const QList<Column>& columns();

    static const QString& noReminder(); // 不提醒
    static const QString& solarReminder(); // 公历提醒
    static const QString& lunarReminder(); // 农历提醒

    /// The customers of a condition that have no birthday reminder yet.
    static SqlCondition withoutReminder(const SqlCondition& condition);

    explicit BatchBirthModel(QObject* parent = nullptr);
    ~BatchBirthModel() override;

    /// Shows the customers of the condition as it stands (without adding anything to it); nothing is written.
    bool open(const QSqlDatabase& db, const SqlCondition& condition, CustomerCalendar* calendar, const QDate& today);

    int customIdAt(int row) const;
    /// The fields as stored.
    Birth stored(int row) const;
    /// The fields as shown and as they will be saved.
    Birth current(int row) const;
    /// Rows the user changed one by one.
    int touchedRows() const { return int(m_touched.size()); }

    /// Every row with a birthday gets this reminder kind.
    void setAllKinds(const QString& kind);
    /// Every row with a birthday gets this lead time (0 to 18 days).
    void setAllLeads(int days);

    struct SaveResult
    {
        bool ok = true;
        bool cancelled = false;
        int rowsWritten = 0;
        int reminders = 0;
        QString error;
    };
    /// Writes the changed fields and the birthday reminders of every row in one transaction. `progress` may stop it,
    /// which takes everything back; so does any failure.
    SaveResult save(const QString& dateFormat, const CustomerBook::Progress& progress = {});

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    /// A typed identity card number was checked; the birthdays are those of the number and before it.
    void personIdChecked(BatchBirthModel::IdOutcome outcome, const QDate& fromNumber, const QDate& before);
    /// A typed value was refused or could not be used; the text says why.
    void editRefused(const QString& message);

private:
    Birth storedOf(const QVector<QVariant>& values) const;
    Birth derived(const Birth& stored) const;
    Birth withCommands(Birth row) const;
    void setLunar(Birth& row) const;
    bool edit(Birth& row, const QString& field, const QVariant& typed);
    QVariant shown(const Birth& row, const QString& field) const;
    int fieldColumn(const QString& field) const;

    QSqlDatabase m_db;
    CustomerCalendar* m_calendar = nullptr;
    QDate m_today;
    QHash<int, Birth> m_touched; // customer id -> fields as the user left them
    std::optional<QString> m_allKinds;
    std::optional<QString> m_allLeads;
    mutable QHash<int, Birth> m_derivedCache; // rows looked at, as opening derives them
};
