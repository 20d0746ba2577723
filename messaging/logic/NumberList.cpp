/*
 * Keeps a list of lines as one UTF-8 byte block plus a table of cumulative end offsets, so that a
 * line starts where the one before it ends. Text arrives through splitLines, from a file or a
 * string, and setLines swaps the finished result into the model; readFile touches no model state.
 * An edit changes the bytes and shifts the later offsets by the same amount, so the two must
 * change together. The row count is one above the line count, and typing in that extra row goes
 * through setData and setLine to insertLines.
 */
#include "messaging/logic/NumberList.h"

#include "platform/logic/TextCodec.h"
#include "platform/logic/TextFiles.h"

#include <QFile>

#include <algorithm>

namespace {

// Splits a text at its line ends (CR LF, LF, CR) into `out`; false when `progress` stopped it.
bool splitLines(QStringView text, NumberList::Lines* out, const NumberList::Progress& progress)
{
    constexpr qsizetype kReportEvery = 1 << 16;
    qsizetype from = 0;
    qsizetype reported = 0;
    const qsizetype size = text.size();
    // For "1\r\n2" this runs twice and leaves the data "12" with the ends 1 and 2; the line ends
    // themselves are not stored.
    const auto add = [&](qsizetype end) {
        out->data += text.mid(from, end - from).toUtf8();
        out->ends.append(quint32(out->data.size()));
    };
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        add(i);
        // CR LF counts as one line end; without this skip the LF would add an empty line after
        // each line.
        if (c == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n'))
            ++i;
        from = i + 1;
        if (progress && i - reported >= kReportEvery) {
            reported = i;
            if (!progress(i, size))
                return false;
        }
    }
    // A text ending with its line end has no last empty line.
    if (from < size)
        add(size);
    return true;
}

} // namespace

NumberList::NumberList(QObject* parent)
    : QAbstractListModel(parent)
{ }

std::optional<NumberList::Lines> NumberList::readFile(
    const QString& path, Refusal* refusal, QString* reason, const Progress& progress)
{
    const auto refuse = [&](Refusal why, const QString& text = {}) -> std::optional<Lines> {
        *refusal = why;
        if (reason)
            *reason = text;
        return std::nullopt;
    };
    *refusal = Refusal::None;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(Refusal::Unreadable, file.errorString());
    // Read in pieces to one byte past the bound: a device or a pipe may have no size, or no end, or come slowly.
    constexpr qint64 kPiece = 1 << 20;
    QByteArray bytes;
    while (bytes.size() <= kMaxBytes) {
        // The one byte past kMaxBytes tells a file that is too large from one of exactly 8,388,608
        // bytes, which is still accepted.
        const QByteArray piece = file.read(std::min(kPiece, kMaxBytes + 1 - bytes.size()));
        if (piece.isEmpty())
            break;
        bytes += piece;
        // The total is raised to the bytes read so far, so done never exceeds it when the file
        // reports no size.
        if (progress && !progress(bytes.size(), std::max(file.size(), qint64(bytes.size()))))
            return refuse(Refusal::Stopped);
    }
    if (bytes.size() > kMaxBytes)
        return refuse(Refusal::TooLarge);
    if (!TextFiles::isText(bytes))
        return refuse(Refusal::NotText);
    Lines lines;
    lines.data.reserve(bytes.size());
    // The progress counts start again here, now in UTF-16 units of the decoded text instead of
    // bytes.
    if (!splitLines(TextCodec::decodeText(bytes), &lines, progress))
        return refuse(Refusal::Stopped);
    return lines;
}

void NumberList::setLines(Lines lines)
{
    beginResetModel();
    m_data = std::move(lines.data);
    m_ends = std::move(lines.ends);
    endResetModel();
    emit linesChanged();
}

void NumberList::setText(const QString& text)
{
    Lines lines;
    splitLines(text, &lines, {});
    setLines(std::move(lines));
}

QString NumberList::text() const
{
    return lines().join(QLatin1Char('\n'));
}

QString NumberList::line(int index) const
{
    // The extra row of the model also ends here: its index equals lineCount(), so it shows as
    // empty.
    if (index < 0 || index >= lineCount())
        return {};
    const qsizetype from = startOf(index);
    return QString::fromUtf8(m_data.constData() + from, m_ends.at(index) - from);
}

QStringList NumberList::lines() const
{
    QStringList out;
    out.reserve(lineCount());
    for (int i = 0; i < lineCount(); ++i)
        out << line(i);
    return out;
}

bool NumberList::isBlank() const
{
    // An empty list counts as blank, since no line contradicts it.
    for (int i = 0; i < lineCount(); ++i) {
        if (!line(i).trimmed().isEmpty())
            return false;
    }
    return true;
}

void NumberList::insertLines(int index, const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    index = std::clamp(index, 0, lineCount());
    QByteArray bytes;
    QVector<quint32> lengths;
    for (const QString& l : lines) {
        const QByteArray utf8 = l.toUtf8();
        bytes += utf8;
        lengths << quint32(utf8.size());
    }
    const qsizetype at = startOf(index);
    beginInsertRows({}, index, index + int(lines.size()) - 1);
    m_data.insert(at, bytes);
    for (qsizetype i = index; i < m_ends.size(); ++i)
        m_ends[i] += quint32(bytes.size());
    QVector<quint32> ends;
    quint32 end = quint32(at);
    for (const quint32 length : std::as_const(lengths))
        ends << (end += length);
    m_ends.insert(index, ends.size(), 0);
    std::copy(ends.cbegin(), ends.cend(), m_ends.begin() + index);
    endInsertRows();
    emit linesChanged();
}

void NumberList::removeLines(int index, int count)
{
    // A count reaching past the last line is cut to the lines there are; the extra row can't be
    // removed.
    count = std::min(count, lineCount() - index);
    if (index < 0 || count <= 0)
        return;
    const qsizetype from = startOf(index);
    const qsizetype removed = qsizetype(m_ends.at(index + count - 1)) - from;
    beginRemoveRows({}, index, index + count - 1);
    m_data.remove(from, removed);
    m_ends.remove(index, count);
    for (qsizetype i = index; i < m_ends.size(); ++i)
        m_ends[i] -= quint32(removed);
    endRemoveRows();
    emit linesChanged();
}

void NumberList::setLine(int index, const QString& text)
{
    if (index == lineCount()) {
        insertLines(index, {text});
        return;
    }
    if (index < 0 || index > lineCount())
        return;
    const QByteArray utf8 = text.toUtf8();
    const qsizetype from = startOf(index);
    const qsizetype old = qsizetype(m_ends.at(index)) - from;
    m_data.replace(from, old, utf8);
    // Signed, because a shorter text moves the ends back: replacing "345" by "6" gives -2.
    const qint64 change = utf8.size() - old;
    for (qsizetype i = index; i < m_ends.size(); ++i)
        m_ends[i] = quint32(qint64(m_ends[i]) + change);
    emit dataChanged(this->index(index), this->index(index));
    emit linesChanged();
}

int NumberList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : lineCount() + 1;
}

QVariant NumberList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return line(index.row());
}

bool NumberList::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    // Nothing typed into the row after the lines adds no line.
    if (index.row() == lineCount() && text.isEmpty())
        return false;
    // Clearing an existing line leaves it in the list as an empty line; it is not removed.
    setLine(index.row(), text);
    return true;
}

Qt::ItemFlags NumberList::flags(const QModelIndex& index) const
{
    // The row after the lines has to be editable too, or no line could be typed there.
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}
