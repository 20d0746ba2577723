#pragma once

#include "followup/logic/CalendarStore.h"
#include "followup/logic/Reminders.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

/**
 * The pending list: the reminders that alerted and are not handled yet, in the order they first alerted, and the
 * rows the pending-reminder window shows of them (number, subject, due text, kind, key, start). Only numbers are
 * kept; a row's event is read from the store when the row is shown, a page at a time, so that a list of tens of
 * thousands costs no more than the rows on screen. Reminders whose events leave the store leave the list.
 */
class PendingReminderModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { EventNumber, Subject, DueText, Kind, Key, StartText, Spare, ColumnCount };

    explicit PendingReminderModel(CalendarStore& store, QObject* parent = nullptr);
    ~PendingReminderModel() override;

    bool contains(int recordId) const { return rows().contains(recordId); }
    int rowOf(int recordId) const { return rows().value(recordId, -1); }
    int idAt(int row) const { return row >= 0 && row < m_ids.size() ? m_ids[row] : 0; }
    const QList<int>& ids() const { return m_ids; }
    bool isEmpty() const { return m_ids.isEmpty(); }

    /// Adds the numbers not in the list yet, at its end.
    void append(const QList<int>& recordIds);
    void remove(const QList<int>& recordIds);
    void clear();

    /// How the rows read: as an alert shows them, or as the rebuilt window does.
    void setVariant(Reminders::RowVariant variant);
    Reminders::RowVariant variant() const { return m_variant; }
    /// The due texts follow the clock: repaints them.
    void refreshTexts();

    /// The text of a cell (row 0 the first reminder); empty cells for an event that is gone.
    QString cell(int row, int column) const;
    /// Events read from the table for rows since the list was made (the cost of showing it).
    int rowsRead() const { return m_rowsRead; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Page
    {
        QHash<int, CalendarEvent> events;
        quint64 lastUse = 0;
    };

    const CalendarEvent* eventAt(int row) const;
    /// Number to row, made when first asked for after the list changed.
    const QHash<int, int>& rows() const;
    void reindex();
    void dropPages();

    CalendarStore& m_store;
    QList<int> m_ids;
    mutable QHash<int, int> m_rows; // number to row, while m_indexed
    mutable bool m_indexed = true;
    Reminders::RowVariant m_variant = Reminders::RowVariant::Alert;
    mutable QHash<int, Page> m_pages;
    mutable quint64 m_useCounter = 0;
    mutable int m_rowsRead = 0;
};
