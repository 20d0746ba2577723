#include "platform/logic/CsvTable.h"

#include "platform/logic/TextCodec.h"
#include "platform/logic/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

void appendLength(QByteArray& out, quint32 length)
{
    while (length >= 0x80) {
        out.append(char(0x80 | (length & 0x7F)));
        length >>= 7;
    }
    out.append(char(length));
}

quint32 readLength(const char*& p)
{
    quint32 length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        length |= quint32(byte & 0x7F) << shift;
        if (byte < 0x80)
            return length;
    }
}

// Where a character of UTF-16 text ranks: code points below the surrogates and those past U+FFFF as they are,
// U+E000..U+FFFF above every surrogate pair.
quint32 utf16Rank(const char* p)
{
    const auto c = static_cast<unsigned char>(*p);
    const auto more = [p](int i) { return quint32(static_cast<unsigned char>(p[i]) & 0x3F); };
    quint32 code = c;
    if (c >= 0xF0)
        code = (quint32(c & 0x07) << 18) | (more(1) << 12) | (more(2) << 6) | more(3);
    else if (c >= 0xE0)
        code = (quint32(c & 0x0F) << 12) | (more(1) << 6) | more(2);
    else if (c >= 0xC0)
        code = (quint32(c & 0x1F) << 6) | more(1);
    return code >= 0xE000 && code <= 0xFFFF ? code + 0x200000 : code;
}

// Two UTF-8 values in the order of their UTF-16 text.
bool utf16Less(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n)
        return a.size() < b.size();
    while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80)
        --i;
    return utf16Rank(a.data() + i) < utf16Rank(b.data() + i);
}

} // namespace

/**
 * The values of a table: a block in memory, or a scratch file of the table's own, written a megabyte at a time as the
 * table grows and read back with pread, so that several threads may read it at once.
 */
class CsvTable::Store
{
public:
    Store() = default;
    ~Store()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    /// From now on the values go to a new scratch file, unnamed, in the user's cache folder (else the temporary
    /// folder); false when none can be made, and they stay in memory.
    bool useScratchFile()
    {
        for (const QString& folder :
            {QStandardPaths::writableLocation(QStandardPaths::CacheLocation), QDir::tempPath()}) {
            if (folder.isEmpty() || !QDir().mkpath(folder))
                continue;
            const QByteArray dir = QFile::encodeName(folder);
            m_fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
            if (m_fd >= 0)
                return true;
            // A file system without unnamed files: a named one, unlinked at once.
            QByteArray name = dir + "/orvane-csv-XXXXXX";
            m_fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (m_fd >= 0) {
                ::unlink(name.constData());
                return true;
            }
        }
        return false;
    }
    bool inFile() const { return m_fd >= 0; }
    void reserve(qsizetype bytes) { m_pending.reserve(bytes); }
    qint64 size() const { return m_written + m_pending.size(); }
    quint64 serial() const { return m_serial; }

    /// Adds bytes at the end; false with the reason when the scratch file cannot be written.
    bool append(const QByteArray& bytes, QString* error)
    {
        m_pending += bytes;
        return !inFile() || m_pending.size() < kPiece || flush(error);
    }
    /// Writes out what waits; false with the reason when the scratch file cannot be written.
    bool flush(QString* error)
    {
        if (!inFile())
            return true;
        const char* p = m_pending.constData();
        qint64 left = m_pending.size();
        while (left > 0) {
            const ssize_t n = ::pwrite(m_fd, p, size_t(left), off_t(m_written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                *error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
                return false;
            }
            p += n;
            left -= n;
            m_written += n;
        }
        m_pending.resize(0); // its room is kept for the next piece
        return true;
    }
    /// Writes out what waits and lets go of its room; false with the reason when the scratch file cannot be written.
    bool finish(QString* error)
    {
        if (!flush(error))
            return false;
        if (inFile())
            m_pending = QByteArray();
        return true;
    }
    /// The bytes from `from` up to `to` of values kept in memory.
    QByteArrayView inMemory(qint64 from, qint64 to) const { return QByteArrayView(m_pending).sliced(from, to - from); }
    /// Reads the bytes from `from` up to `to` of the scratch file into `buffer`; false when they cannot be read.
    bool readFile(qint64 from, qint64 to, QByteArray* buffer) const
    {
        buffer->resize(to - from);
        qint64 done = 0;
        while (done < to - from) {
            const ssize_t n = ::pread(m_fd, buffer->data() + done, size_t(to - from - done), off_t(from + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

private:
    static constexpr qsizetype kPiece = 1 << 20;
    static quint64 nextSerial()
    {
        static std::atomic<quint64> serial {0};
        return ++serial;
    }

    QByteArray m_pending; // every value in memory; in a file, those not written yet
    int m_fd = -1;
    qint64 m_written = 0;
    const quint64 m_serial = nextSerial(); // tells the stores apart for the rows read back, where addresses may repeat
};

/**
 * Parses text handed over in pieces of any size into a table: each value is gathered on its own and goes into the
 * table's block once it ends, a blank record is dropped, values past the titles are not kept. The first fault stops
 * it; its text follows the name of the file ("的标题超过1024列…").
 */
class CsvParser
{
public:
    /// With `toFile`, the values go to a scratch file where one can be made.
    CsvParser(qsizetype expectedBytes, bool toFile)
    {
        m_table.m_store = std::make_shared<CsvTable::Store>();
        // The block of an ASCII file has about the size of the file; pages reserved and never written cost nothing.
        if (!toFile || !m_table.m_store->useScratchFile())
            m_table.m_store->reserve(expectedBytes);
    }

    bool feed(QStringView text)
    {
        for (qsizetype i = 0; i < text.size() && m_fault.isEmpty(); ++i) {
            const QChar c = text[i];
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                if (!(c == QLatin1Char('\n') && m_afterCr))
                    ++m_line;
            }
            const bool crLf = c == QLatin1Char('\n') && m_afterCr;
            m_afterCr = c == QLatin1Char('\r');
            if (m_quoted) {
                if (m_pendingQuote) {
                    m_pendingQuote = false;
                    if (c == QLatin1Char('"')) {
                        append(c);
                        continue;
                    }
                    m_quoted = false; // the quote closed the value: this character is read as outside it
                } else {
                    if (c == QLatin1Char('"'))
                        m_pendingQuote = true;
                    else
                        append(c);
                    continue;
                }
            }
            if (c == QLatin1Char('"') && !m_wasQuoted && m_field.trimmed().isEmpty()) {
                // Blanks before an opening quote are not part of the value.
                m_field.clear();
                m_quoted = true;
                m_wasQuoted = true;
            } else if (c == QLatin1Char(',')) {
                endField();
                if (m_width >= 0 && m_fieldsInRecord >= m_width) {
                    // Past the titles: nothing is kept up to the next quote or line break.
                    i = find(text, i + 1, false) - 1;
                }
            } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                if (!crLf)
                    endRecord();
            } else if (m_wasQuoted && c.isSpace()) {
                // Blanks after a closing quote are dropped as well.
            } else if (!m_wasQuoted) {
                // The common case: plain characters up to the next comma, quote or line break, taken at once.
                const qsizetype end = find(text, i + 1, true);
                append(text.mid(i, end - i));
                i = end - 1;
            } else {
                append(c);
            }
        }
        return m_fault.isEmpty();
    }

    bool finish()
    {
        if (!m_fault.isEmpty())
            return false;
        m_pendingQuote = false;
        m_quoted = false;
        if (!m_field.isEmpty() || m_fieldsInRecord > 0 || m_wasQuoted)
            endRecord();
        if (m_fault.isEmpty())
            store(m_table.m_store->finish(&m_writeFault));
        return m_fault.isEmpty();
    }

    const QString& fault() const { return m_fault; }
    CsvTable take() { return std::move(m_table); }

private:
    // The first quote or line break (or comma, with `commas`) from `from` on; the end of the text when there is none.
    static qsizetype find(QStringView text, qsizetype from, bool commas)
    {
        const char16_t* begin = text.utf16();
        const char16_t* end = begin + text.size();
        const char16_t* p = begin + from;
        while (p < end && *p != u'"' && *p != u'\r' && *p != u'\n' && !(commas && *p == u','))
            ++p;
        return p - begin;
    }

    void append(QStringView part)
    {
        if (m_width >= 0 && m_fieldsInRecord >= m_width)
            return; // past the titles
        m_field.append(part);
        if (m_field.size() > CsvTable::kMaxFieldLength)
            m_fault = QStringLiteral("第%1行有一个值超过%2个字符，不是正常的CSV文件（可能少了一个引号）。")
                          .arg(m_recordLine)
                          .arg(CsvTable::kMaxFieldLength);
    }
    void append(QChar c) { append(QStringView(&c, 1)); }

    void endField()
    {
        m_wasQuoted = false;
        const bool titles = m_width < 0;
        if (titles && m_fieldsInRecord >= CsvTable::kMaxColumns) {
            m_fault = QStringLiteral("的标题超过%1列，不是正常的CSV文件。").arg(CsvTable::kMaxColumns);
            return;
        }
        if (!titles && m_fieldsInRecord >= m_width) {
            // Past the titles: nothing names it.
            m_field.clear();
            return;
        }
        if (!m_field.trimmed().isEmpty())
            m_recordHasValue = true;
        if (titles) {
            m_titles << m_field;
        } else {
            const QByteArray utf8 = m_field.toUtf8();
            appendLength(m_record, quint32(utf8.size()));
            m_record += utf8;
        }
        m_field.clear();
        ++m_fieldsInRecord;
    }

    void endRecord()
    {
        endField();
        if (!m_fault.isEmpty())
            return;
        if (!m_recordHasValue) {
            // A record of blanks only is left out.
        } else if (m_width < 0) {
            m_table.m_fields = m_titles;
            m_width = int(m_titles.size());
        } else {
            for (int i = m_fieldsInRecord; i < m_width; ++i)
                appendLength(m_record, 0);
            m_table.m_rows.append(quint32(m_table.m_store->size()));
            store(m_table.m_store->append(m_record, &m_writeFault));
            m_table.m_lines.append(m_recordLine);
            if (m_fault.isEmpty() && qint64(m_table.m_rows.size()) * m_width > CsvTable::kMaxCells)
                m_fault
                    = QStringLiteral("的数据超过%1个单元格，不能导入。请分成几个文件导入。").arg(CsvTable::kMaxCells);
            else if (m_fault.isEmpty() && m_table.m_rows.size() > CsvTable::kMaxRows)
                m_fault = QStringLiteral("的数据超过%1行，不能导入。请分成几个文件导入。").arg(CsvTable::kMaxRows);
        }
        m_titles.clear();
        m_record.clear();
        m_fieldsInRecord = 0;
        m_recordHasValue = false;
        m_recordLine = m_line;
    }

    // The fault of a scratch file that could not be written.
    void store(bool written)
    {
        if (!written && m_fault.isEmpty())
            m_fault = QStringLiteral("读取时无法写入临时文件（%1），请检查磁盘空间。").arg(m_writeFault);
    }

    CsvTable m_table;
    QString m_fault;
    QString m_writeFault;
    int m_width = -1; // the number of titles, once read
    QString m_field; // the value being read
    QStringList m_titles; // the values of the first record, while it is read
    QByteArray m_record; // the values of the record being read, as the table keeps them
    int m_fieldsInRecord = 0;
    bool m_recordHasValue = false;
    bool m_quoted = false;
    bool m_wasQuoted = false;
    bool m_pendingQuote = false; // a quote inside a quoted value: doubled, or the value's end
    bool m_afterCr = false;
    int m_line = 1;
    int m_recordLine = 1;
};

std::optional<CsvTable> CsvTable::parse(const QString& text, QString* error)
{
    CsvParser parser(text.size(), false);
    if (!parser.feed(text) || !parser.finish()) {
        if (error)
            *error = QStringLiteral("CSV文件") + parser.fault();
        return std::nullopt;
    }
    return parser.take();
}

std::optional<CsvTable> CsvTable::fromBytes(const QByteArray& bytes, QString* error)
{
    return parse(TextCodec::decodeText(bytes), error);
}

std::optional<CsvTable> CsvTable::readFile(const QString& path, QString* error, const Progress& progress)
{
    const QString shown = QStringLiteral("文件 ") + QDir::toNativeSeparators(path);
    const auto refuse = [&](const QString& why) -> std::optional<CsvTable> {
        if (error)
            *error = shown + why;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral(" 无法读取：") + file.errorString());
    const QString tooLarge = QStringLiteral(" 超过%1 MB，不能导入。请分成几个文件导入。").arg(kMaxBytes >> 20);
    if (file.size() > kMaxBytes)
        return refuse(tooLarge);
    constexpr qint64 kPiece = 1 << 20;
    // UTF-8 first; a file that is not UTF-8 is read again from its start as GB18030.
    for (const bool utf8 : {true, false}) {
        if (!file.seek(0))
            return refuse(QStringLiteral(" 无法读取：") + file.errorString());
        QStringDecoder decoder = utf8 ? QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
                                      : QStringDecoder("GB18030", QStringDecoder::Flag::Stateless);
        CsvParser parser(std::min(file.size(), kMaxBytes), true);
        QByteArray carried;
        qint64 read = 0;
        bool first = true;
        bool notUtf8 = false;
        for (bool end = false; !end && !notUtf8;) {
            QByteArray bytes = file.read(kPiece);
            end = bytes.isEmpty();
            read += bytes.size();
            if (read > kMaxBytes)
                return refuse(tooLarge);
            if (!TextFiles::isText(bytes))
                return refuse(QStringLiteral(" 不是文本文件，请选择从网店导出的CSV文件。"));
            if (first && utf8 && bytes.startsWith("\xEF\xBB\xBF"))
                bytes.remove(0, 3);
            first = false;
            bytes.prepend(carried);
            carried.clear();
            if (!end) {
                // Pieces end after a byte below "0" (a comma, a quote, a blank, a line break): never part of a
                // character in UTF-8 or GB18030, so that each piece decodes on its own. A piece without one holds
                // one value longer than the bound, refused as it is.
                qsizetype cut = bytes.size();
                while (cut > 0 && static_cast<unsigned char>(bytes[cut - 1]) >= 0x30)
                    --cut;
                if (cut > 0) {
                    carried = bytes.mid(cut);
                    bytes.truncate(cut);
                }
            }
            const QString text = decoder.decode(bytes);
            if (utf8 && decoder.hasError()) {
                notUtf8 = true;
                break;
            }
            if (!parser.feed(text))
                return refuse(QLatin1Char(' ') + parser.fault());
            if (progress && !progress(read, file.size())) {
                if (error)
                    error->clear();
                return std::nullopt;
            }
        }
        if (notUtf8)
            continue;
        if (!parser.finish())
            return refuse(QLatin1Char(' ') + parser.fault());
        return parser.take();
    }
    return refuse(QStringLiteral(" 无法读取。"));
}

int CsvTable::column(const QString& name) const
{
    const QString wanted = name.trimmed();
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).trimmed() == wanted)
            return i;
    }
    return -1;
}

bool CsvTable::keptInFile() const
{
    return m_store && m_store->inFile();
}

QByteArrayView CsvTable::rowBytes(int row) const
{
    const qint64 from = m_rows.at(row);
    const qint64 to = row + 1 < m_rows.size() ? m_rows.at(row + 1) : m_store->size();
    if (!m_store->inFile())
        return m_store->inMemory(from, to);
    // The piece of the scratch file read last on this thread, from the start of a row on: a list, a query or an import
    // goes through the rows in their order, many of them in one read.
    constexpr qint64 kPiece = 64 << 10;
    thread_local struct
    {
        quint64 store = 0;
        qint64 from = 0;
        QByteArray bytes;
    } last;
    if (last.store != m_store->serial() || from < last.from || to > last.from + last.bytes.size()) {
        last.store = 0;
        if (!m_store->readFile(from, std::min(m_store->size(), std::max(to, from + kPiece)), &last.bytes)) {
            // A scratch file that can no longer be read gives empty values.
            qWarning("CsvTable: the scratch file could not be read: %s", std::strerror(errno));
            static const QByteArray none(kMaxColumns, '\0');
            return QByteArrayView(none).first(m_fields.size());
        }
        last.store = m_store->serial();
        last.from = from;
    }
    return QByteArrayView(last.bytes).sliced(from - last.from, to - from);
}

QString CsvTable::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_fields.size())
        return {};
    const char* p = rowBytes(row).data();
    for (int c = 0; c < column; ++c)
        p += readLength(p);
    const quint32 length = readLength(p);
    return QString::fromUtf8(p, length);
}

std::optional<QList<int>> CsvTable::sorted(
    const QList<int>& rows, int column, Qt::SortOrder order, const Progress& progress) const
{
    if (column < 0 || column >= m_fields.size())
        return rows;
    const qsizetype count = rows.size();
    int passes = 0;
    for (qsizetype w = 1; w < count; w *= 2)
        ++passes;
    // Told in rows: those whose values were taken, then a pass over all of them for each merge.
    const qint64 total = qint64(count) * (passes + 1);
    // The values of the column, one after the other, and where each one ends.
    QByteArray values;
    std::vector<qsizetype> ends;
    ends.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        if (progress && i % 8192 == 0 && !progress(i, total))
            return std::nullopt;
        const int r = rows.at(i);
        if (r >= 0 && r < rowCount()) {
            const char* p = rowBytes(r).data();
            for (int c = 0; c < column; ++c)
                p += readLength(p);
            const quint32 length = readLength(p);
            values.append(p, length);
        }
        ends.push_back(values.size());
    }
    // Each row with its value, merged in runs that double each pass: stable, and a stop is seen between merges.
    using Keyed = std::pair<std::string_view, int>;
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype from = i == 0 ? 0 : ends[size_t(i - 1)];
        keyed.emplace_back(std::string_view(values.constData() + from, size_t(ends[size_t(i)] - from)), rows.at(i));
    }
    ends = {};
    const auto less = order == Qt::AscendingOrder
        ? std::function<bool(const Keyed&, const Keyed&)>(
              [](const Keyed& a, const Keyed& b) { return utf16Less(a.first, b.first); })
        : std::function<bool(const Keyed&, const Keyed&)>(
              [](const Keyed& a, const Keyed& b) { return utf16Less(b.first, a.first); });
    std::vector<Keyed> into(keyed.size());
    int pass = 0;
    for (qsizetype width = 1; width < count; width *= 2, ++pass) {
        if (progress && !progress(qint64(count) * (pass + 1), total))
            return std::nullopt;
        for (qsizetype from = 0; from < count; from += 2 * width) {
            const auto begin = keyed.begin() + from;
            const auto middle = keyed.begin() + std::min(from + width, count);
            const auto end = keyed.begin() + std::min(from + 2 * width, count);
            std::merge(begin, middle, middle, end, into.begin() + from, less);
        }
        keyed.swap(into);
    }
    QList<int> ordered;
    ordered.reserve(count);
    for (const Keyed& k : keyed)
        ordered << k.second;
    return ordered;
}

QStringList CsvTable::row(int index) const
{
    QStringList values;
    if (index < 0 || index >= rowCount())
        return values;
    const char* p = rowBytes(index).data();
    for (int c = 0; c < m_fields.size(); ++c) {
        const quint32 length = readLength(p);
        values << QString::fromUtf8(p, length);
        p += length;
    }
    return values;
}

QString CsvTable::value(int row, const QString& field) const
{
    const int c = column(field);
    if (c < 0)
        return {};
    return cell(row, c);
}
