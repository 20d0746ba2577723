#pragma once

#include "shop/EntryKeys.h"

#include <QString>

#include <optional>

class EntryLinesModel;
class QTableView;

/**
 * A typed value the lines of an entry window (sale, purchase) refused: the model refuses from inside the view's
 * commit of the cell editor, so the warning waits until that edit has ended, and then the cell opens again with
 * what was typed there to correct.
 */
class EntryRefusal
{
public:
    EntryRefusal(EntryKeys& keys, EntryKeys::Host& host, QTableView* view, EntryLinesModel* lines);
    EntryRefusal(const EntryRefusal&) = delete;
    EntryRefusal& operator=(const EntryRefusal&) = delete;

    /// The model's entryRefused: reported once the cell edit has ended.
    void refused(int row, int column, const QString& message, const QString& typed);
    /// Whether a refusal waits to be reported.
    bool isWaiting() const { return m_waiting.has_value(); }
    /// The refusal waiting: the warning, then the cell again with what was typed there.
    void report();
    void clear() { m_waiting.reset(); }

private:
    struct Waiting
    {
        int row = 0;
        int column = 0;
        QString message;
        QString typed;
    };

    EntryKeys& m_keys;
    EntryKeys::Host& m_host;
    QTableView* m_view;
    EntryLinesModel* m_lines;
    std::optional<Waiting> m_waiting;
};
