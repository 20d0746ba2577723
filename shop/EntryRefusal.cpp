#include "shop/EntryRefusal.h"

#include "platform/logic/MessageService.h"
#include "shop/EntryLineDelegate.h"
#include "shop/logic/EntryLines.h"

#include <QLineEdit>
#include <QTableView>

EntryRefusal::EntryRefusal(EntryKeys& keys, EntryKeys::Host& host, QTableView* view, EntryLinesModel* lines)
    : m_keys(keys)
    , m_host(host)
    , m_view(view)
    , m_lines(lines)
{ }

void EntryRefusal::refused(int row, int column, const QString& message, const QString& typed)
{
    // Asked from inside the model's setData, while the view commits the cell editor and may be closing it (or
    // moving on to the next cell): no box now.
    m_waiting = Waiting {row, column, message, typed};
    m_keys.afterEdit([this] { report(); });
}

void EntryRefusal::report()
{
    if (!m_waiting || m_host.entrySaved())
        return;
    const Waiting r = *std::exchange(m_waiting, std::nullopt);
    Msg::warning(r.message);
    if (r.row >= m_lines->rowCount())
        return;
    // Back in the cell, with what was typed there to correct.
    m_host.goToCell(r.row, r.column);
    m_view->edit(m_lines->index(r.row, r.column));
    if (auto* editor = qobject_cast<QLineEdit*>(static_cast<EntryLineDelegate*>(m_view->itemDelegate())->openEditor())) {
        editor->setText(r.typed);
        editor->selectAll();
    }
}
