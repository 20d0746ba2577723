#include "platform/logic/Workbook.h"

#include "platform/logic/AppInfo.h"
#include "platform/logic/DbDates.h"
#include "platform/logic/Libzip.h"
#include "platform/logic/XlsStream.h"
#include "platform/logic/XmlText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace Workbook {

namespace {

void setError(QString* out, const QString& text)
{
    if (out)
        *out = text;
}

QString numberText(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    // Past 15 digits the workbook has rounded the number: shown as the spreadsheet shows it, in E+ notation.
    if (std::fabs(v) >= 1e15)
        return QString::number(v, 'e', 14)
            .toUpper()
            .replace(QRegularExpression(QStringLiteral("\\.?0+E")), QStringLiteral("E"));
    return QString::number(v, 'g', 15);
}

QString dateText(const QDateTime& d)
{
    if (d.time() == QTime(0, 0))
        return d.date().toString(QStringLiteral("yyyy-MM-dd"));
    return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Cell textCell(const QString& text)
{
    return Cell::fromText(text);
}

Cell numberCell(double v)
{
    return Cell::fromNumber(v);
}

Cell dateCell(const QDateTime& d)
{
    return Cell::fromDateTime(d);
}

// A date cell's ISO 8601 text; one without a zone is a reading of the local clocks, even one they skipped.
QDateTime isoMoment(const QString& text)
{
    const QDateTime moment = QDateTime::fromString(text, Qt::ISODate);
    if (moment.isValid() || moment.timeSpec() != Qt::LocalTime)
        return moment;
    return DbDates::local(moment.date(), moment.time());
}

QString megabytes(qint64 bytes)
{
    return QString::number(bytes >> 20);
}

/** The cells of a row that hold a value, by column; as a Row, as wide as the reader lets it be. */
class SparseCells
{
public:
    void clear()
    {
        m_cells.clear();
        m_sorted = true;
    }
    bool isEmpty() const { return m_cells.isEmpty(); }

    void set(int column, const Cell& cell)
    {
        if (!m_cells.isEmpty() && column <= m_cells.last().first)
            m_sorted = false;
        m_cells.append({column, cell});
        // Repeated references to the same cells: keep the store within one cell a column.
        if (m_cells.size() > 2 * kMaxColumns)
            settle();
    }

    Row row(int width)
    {
        settle();
        const int size = std::min(width, m_cells.isEmpty() ? 0 : m_cells.last().first + 1);
        Row out(size);
        for (const auto& [column, cell] : std::as_const(m_cells)) {
            if (column >= size)
                break;
            out[column] = cell;
        }
        return out;
    }

private:
    // Sorted by column, the last cell given for a column kept.
    void settle()
    {
        if (m_sorted)
            return;
        std::stable_sort(
            m_cells.begin(), m_cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        qsizetype kept = 0;
        for (qsizetype i = 0; i < m_cells.size(); ++i) {
            if (kept > 0 && m_cells[kept - 1].first == m_cells[i].first)
                m_cells[kept - 1] = m_cells[i];
            else
                m_cells[kept++] = m_cells[i];
        }
        m_cells.resize(kept);
        m_sorted = true;
    }

    QVector<QPair<int, Cell>> m_cells;
    bool m_sorted = true;
};

// ---------------------------------------------------------------- xlsx

const QString kRelationshipsNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

/**
 * Watches the bytes of an XML part for one text, tag, comment or CDATA section longer than kMaxXmlRunBytes:
 * the XML reader would hold such a run whole in memory. A document type declaration is refused outright: no
 * part of a workbook has one, and its entities are a way to inflate a small part.
 */
class XmlRunGuard
{
public:
    enum class Verdict { Fine, TooLong, Declaration, TooDeep };

    Verdict feed(const char* data, qint64 size)
    {
        for (qint64 i = 0; i < size; ++i) {
            const char c = data[i];
            if (m_state == State::Text && c != '<') {
                // The common case: character data up to the next tag.
                const void* lt = std::memchr(data + i, '<', size_t(size - i));
                const qint64 n = lt ? static_cast<const char*>(lt) - (data + i) : size - i;
                m_run += n;
                if (m_run > kMaxXmlRunBytes)
                    return Verdict::TooLong;
                i += n - 1;
                continue;
            }
            if (++m_run > kMaxXmlRunBytes)
                return Verdict::TooLong;
            switch (m_state) {
            case State::Text:
                m_state = State::Open;
                m_run = 1;
                break;
            case State::Open:
                m_state = c == '!' ? State::Bang : c == '?' ? State::Instruction : State::Tag;
                m_closing = c == '/';
                if (m_state == State::Tag && c == '>')
                    endRun();
                break;
            case State::Tag:
                if (c == '"' || c == '\'') {
                    m_quote = c;
                    m_state = State::Quoted;
                } else if (c == '>') {
                    // The XML reader keeps every open element: a part nested without end would fill the memory.
                    if (m_closing)
                        m_depth = std::max(0, m_depth - 1);
                    else if (m_last[1] != '/' && ++m_depth > kMaxXmlDepth)
                        return Verdict::TooDeep;
                    endRun();
                }
                break;
            case State::Quoted:
                if (c == m_quote)
                    m_state = State::Tag;
                break;
            case State::Bang:
                if (c == '-')
                    m_state = State::Comment;
                else if (c == '[')
                    m_state = State::CData;
                else
                    return Verdict::Declaration;
                break;
            case State::Comment:
                if (c == '>' && m_last[0] == '-' && m_last[1] == '-')
                    endRun();
                break;
            case State::CData:
                if (c == '>' && m_last[0] == ']' && m_last[1] == ']')
                    endRun();
                break;
            case State::Instruction:
                if (c == '>' && m_last[1] == '?')
                    endRun();
                break;
            }
            m_last[0] = m_last[1];
            m_last[1] = c;
        }
        return Verdict::Fine;
    }

private:
    enum class State { Text, Open, Tag, Quoted, Bang, Comment, CData, Instruction };

    void endRun()
    {
        m_state = State::Text;
        m_run = 0;
    }

    State m_state = State::Text;
    char m_quote = 0;
    bool m_closing = false;
    int m_depth = 0;
    char m_last[2] = {0, 0};
    qint64 m_run = 0;
};

/**
 * Finds chosen elements of an XML part in its bytes, without the XML reader: the start tags whose local name is one of
 * those asked for (of any prefix), outside comments, CDATA sections and instructions, each handed over with the text
 * of its attributes. Every other tag is only stepped over, many times faster than an XML reader reads it; nothing is
 * checked (the part's own walk does that).
 */
class ElementScan
{
public:
    /// Gets an element's local name and the text of its attributes (as far as kMaxAttributes); false stops the scan.
    using Found = std::function<bool(QByteArrayView name, QByteArrayView attributes)>;

    explicit ElementScan(QList<QByteArray> names)
        : m_names(std::move(names))
    { }

    /// Reads on in the part; false once `found` stopped the scan.
    bool feed(const char* data, qint64 size, const Found& found)
    {
        for (qint64 i = 0; i < size; ++i) {
            const char c = data[i];
            switch (m_state) {
            case State::Text: {
                const void* lt = std::memchr(data + i, '<', size_t(size - i));
                if (!lt)
                    return true;
                i = static_cast<const char*>(lt) - data;
                m_state = State::Open;
                break;
            }
            case State::Open:
                m_tail[0] = m_tail[1] = 0;
                if (c == '!') {
                    m_state = State::Bang;
                } else if (c == '?') {
                    m_state = State::Instruction;
                } else if (c == '/') {
                    m_state = State::Skip;
                } else {
                    m_text.resize(0);
                    m_text.append(c);
                    m_state = State::Name;
                }
                break;
            case State::Name:
                if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>') {
                    const QByteArrayView name = QByteArrayView(m_text).sliced(m_text.lastIndexOf(':') + 1);
                    const bool wanted = std::find(m_names.cbegin(), m_names.cend(), name) != m_names.cend();
                    if (wanted)
                        m_name = name.toByteArray();
                    m_text.resize(0);
                    if (c == '>') {
                        m_state = State::Text;
                        if (wanted && !found(m_name, {}))
                            return false;
                    } else {
                        m_state = wanted ? State::Attributes : State::Skip;
                    }
                } else if (m_text.size() < kMaxName) {
                    m_text.append(c);
                }
                break;
            case State::Attributes:
                if (!m_quote && c == '>') {
                    m_state = State::Text;
                    if (!found(m_name, m_text))
                        return false;
                    break;
                }
                if (m_text.size() < kMaxAttributes)
                    m_text.append(c);
                [[fallthrough]];
            case State::Skip:
                if (m_quote) {
                    if (c == m_quote)
                        m_quote = 0;
                } else if (c == '"' || c == '\'') {
                    m_quote = c;
                } else if (c == '>' && m_state == State::Skip) {
                    m_state = State::Text;
                }
                break;
            case State::Bang:
                // A comment, a CDATA section, or a declaration (stepped over as a tag).
                m_state = c == '-' ? State::Comment : c == '[' ? State::CData : State::Skip;
                break;
            case State::Comment:
            case State::CData:
            case State::Instruction: {
                const char close = m_state == State::Comment ? '-' : m_state == State::CData ? ']' : '?';
                if (c == '>' && m_tail[1] == close && (m_state == State::Instruction || m_tail[0] == close))
                    m_state = State::Text;
                m_tail[0] = m_tail[1];
                m_tail[1] = c;
                break;
            }
            }
        }
        return true;
    }

    /// The value of an attribute in the text of a start tag's attributes; empty when it is not there.
    static QByteArrayView attribute(QByteArrayView attributes, QByteArrayView name)
    {
        qsizetype i = 0;
        const auto blank = [&] { return i < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[i])); };
        while (i < attributes.size()) {
            while (blank() || (i < attributes.size() && attributes[i] == '/'))
                ++i;
            const qsizetype from = i;
            while (i < attributes.size() && attributes[i] != '=' && !blank())
                ++i;
            const QByteArrayView key = attributes.sliced(from, i - from);
            while (blank())
                ++i;
            if (i >= attributes.size() || attributes[i] != '=')
                return {};
            ++i;
            while (blank())
                ++i;
            if (i >= attributes.size() || (attributes[i] != '"' && attributes[i] != '\''))
                return {};
            const char quote = attributes[i++];
            const qsizetype end = attributes.indexOf(quote, i);
            if (end < 0)
                return {};
            if (key == name)
                return attributes.sliced(i, end - i);
            i = end + 1;
        }
        return {};
    }

private:
    enum class State { Text, Open, Name, Attributes, Skip, Bang, Comment, CData, Instruction };
    static constexpr qsizetype kMaxName = 64;
    static constexpr qsizetype kMaxAttributes = 4096;

    QList<QByteArray> m_names;
    State m_state = State::Text;
    QByteArray m_text; // the name, then the attributes, of the tag being read
    QByteArray m_name;
    char m_quote = 0;
    char m_tail[2] = {0, 0}; // the last two characters of a comment, CDATA section or instruction
};

/**
 * One member of a zip archive as a sequential device, inflated as it is read, that stops (a read error) once
 * the part grows past its bound or holds a run the XML reader should not gather; `fault()` then says why.
 */
class ZipEntry : public QIODevice
{
public:
    ZipEntry(zip_file_t* file, const QString& name, qint64 limit)
        : m_file(file)
        , m_name(name)
        , m_limit(limit)
    {
        open(QIODevice::ReadOnly);
    }
    /// Refuses the part before a byte is read: its size in the archive's directory is past the bound already.
    void refuseSize() { m_fault = tooLarge(); }
    /// The inflated size the archive's directory gives (0 when it gives none), and how much was inflated so far.
    void setDeclaredSize(qint64 size) { m_declared = size; }
    qint64 declaredSize() const { return m_declared; }
    qint64 inflated() const { return m_inflated; }
    ~ZipEntry() override { Libzip::zip_fclose(m_file); }
    bool isSequential() const override { return true; }
    const QString& name() const { return m_name; }
    /// Empty while the part is within its bounds.
    const QString& fault() const { return m_fault; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (!m_fault.isEmpty())
            return -1;
        const zip_int64_t n = Libzip::zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (n <= 0)
            return n < 0 ? -1 : 0;
        m_inflated += n;
        if (m_inflated > m_limit) {
            m_fault = tooLarge();
            return -1;
        }
        switch (m_guard.feed(data, n)) {
        case XmlRunGuard::Verdict::Fine:
            return n;
        case XmlRunGuard::Verdict::TooLong:
            m_fault = QStringLiteral("文件中的“%1”有一段内容超过%2 MB，不是正常的Excel文件。")
                          .arg(m_name, megabytes(kMaxXmlRunBytes));
            return -1;
        case XmlRunGuard::Verdict::Declaration:
            m_fault = QStringLiteral("文件中的“%1”带有文档类型声明，不是正常的Excel文件。").arg(m_name);
            return -1;
        case XmlRunGuard::Verdict::TooDeep:
            m_fault = QStringLiteral("文件中的“%1”嵌套超过%2层，不是正常的Excel文件。").arg(m_name).arg(kMaxXmlDepth);
            return -1;
        }
        return -1;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QString tooLarge() const
    {
        return QStringLiteral("文件中的“%1”解压后超过%2 MB，不是正常的Excel文件。").arg(m_name, megabytes(m_limit));
    }

    zip_file_t* m_file;
    QString m_name;
    qint64 m_limit;
    qint64 m_declared = 0;
    qint64 m_inflated = 0;
    XmlRunGuard m_guard;
    QString m_fault;
};

/**
 * The parts of an xlsx archive. libzip, not a minizip-based library: minizip's function names are those of the
 * zip writer inside libxlsxwriter, and a second copy of them in the program would take over its exports.
 */
class ZipParts
{
public:
    explicit ZipParts(const QString& path)
        : m_path(path)
    { }
    ~ZipParts()
    {
        if (m_zip)
            Libzip::zip_discard(m_zip);
    }
    ZipParts(const ZipParts&) = delete;
    ZipParts& operator=(const ZipParts&) = delete;

    /// False when the file is no zip archive (or the zip library cannot be had, which `load` tells).
    bool open()
    {
        if (!Libzip::library().load())
            return false;
        int error = 0;
        m_zip = Libzip::zip_open(QFile::encodeName(m_path).constData(), ZIP_RDONLY, &error);
        return m_zip != nullptr;
    }
    /// The part opened for reading, inflated up to `limit` bytes; null when it is not there.
    std::unique_ptr<ZipEntry> part(const QString& name, qint64 limit = kMaxOtherPartBytes)
    {
        const zip_int64_t index = Libzip::zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return nullptr;
        zip_file_t* file = Libzip::zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file)
            return nullptr;
        auto entry = std::make_unique<ZipEntry>(file, name, limit);
        // The size the archive declares is checked before inflating; the bound still holds for one that lies.
        zip_stat_t stat;
        Libzip::zip_stat_init(&stat);
        if (Libzip::zip_stat_index(m_zip, zip_uint64_t(index), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)) {
            if (stat.size > zip_uint64_t(limit))
                entry->refuseSize();
            else
                entry->setDeclaredSize(qint64(stat.size));
        }
        return entry;
    }

private:
    QString m_path;
    zip_t* m_zip = nullptr;
};

// A relationship target as a part name: relative to the folder of the part that names it, or absolute.
QString resolvePart(const QString& fromFolder, const QString& target)
{
    QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : fromFolder + target;
    path = QDir::cleanPath(path);
    if (path.startsWith(QLatin1String("./")))
        path = path.mid(2);
    return path;
}

QString folderOf(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

struct Relationship
{
    QString type;
    QString target;
};

/** Why a part could not be read. */
struct Fault
{
    Failure kind = Failure::None;
    QString text;
};

/// A part that is not well-formed, said with its line; the reader's own (English) words go to the log only.
QString xmlFault(const QString& what, const QXmlStreamReader& xml)
{
    qWarning(
        "workbook: %s at line %lld: %s", qPrintable(what), qlonglong(xml.lineNumber()), qPrintable(xml.errorString()));
    return QStringLiteral("%1（第%2行）。").arg(what).arg(xml.lineNumber());
}

/// Past the bounds of the part (its device stopped) or not well-formed; none when it was read.
Fault partFault(const QXmlStreamReader& xml, const ZipEntry& entry)
{
    if (!entry.fault().isEmpty())
        return {Failure::Refused, entry.fault()};
    if (xml.hasError())
        return {Failure::Damaged, xmlFault(QStringLiteral("“%1”有误").arg(entry.name()), xml)};
    return {};
}

/** The relationships of a part; false when the part is there but cannot be read. */
bool readRelationships(
    ZipParts& zip, const QString& relsPart, const QString& fromFolder, QHash<QString, Relationship>* out, Fault* fault)
{
    auto file = zip.part(relsPart);
    if (!file)
        return true;
    QXmlStreamReader xml(file.get());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship"))
            continue;
        const auto a = xml.attributes();
        if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        out->insert(a.value(QLatin1String("Id")).toString(),
            {a.value(QLatin1String("Type")).toString(),
                resolvePart(fromFolder, a.value(QLatin1String("Target")).toString())});
    }
    *fault = partFault(xml, *file);
    return fault->kind == Failure::None;
}

QString tooManyMerges()
{
    return QStringLiteral("工作表中合并的单元格超过%1处，不能导入。请取消合并单元格后再导入。").arg(kMaxMergedRanges);
}

QString tooLongText()
{
    return QStringLiteral("文件中有一段文字超过%1个字符，不是正常的Excel文件。").arg(kMaxTextLength);
}

// The text of an <si> or <is> element: its own <t> and those of its runs, without phonetic runs. False when it
// grows past kMaxTextLength.
bool readStringItem(QXmlStreamReader& xml, QString* text)
{
    const QString end = xml.name().toString();
    text->clear();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0) {
                bool tooLong = false;
                *text += XmlText::elementText(xml, XmlText::kMaxDepth, kMaxTextLength - text->size(), &tooLong);
                if (tooLong)
                    return false;
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return true;
}

/** The shared strings of a workbook in one block of text, so that millions of short ones stay small. */
class SharedStrings
{
public:
    void append(const QString& text)
    {
        m_text += text;
        m_ends.append(m_text.size());
    }
    qsizetype size() const { return m_ends.size(); }
    QString at(qsizetype i) const
    {
        const qsizetype from = i == 0 ? 0 : m_ends[i - 1];
        return m_text.mid(from, m_ends[i] - from);
    }
    void squeeze()
    {
        m_text.squeeze();
        m_ends.squeeze();
    }

private:
    QString m_text;
    QVector<qsizetype> m_ends;
};

/// The number of a row of a sheet part from its "r" (a row without one, or with none above 0, follows the one before);
/// false with the message once it is past the grid.
bool nextRowNumber(QStringView r, int* rowNumber, QString* error)
{
    bool numbered = false;
    const qint64 number = r.toLongLong(&numbered);
    numbered = numbered && number > 0;
    *rowNumber = numbered ? int(std::min<qint64>(number, kMaxRows + 1)) : *rowNumber + 1;
    if (*rowNumber <= kMaxRows)
        return true;
    *error = QStringLiteral("工作表的行号“%1”超出了Excel的范围（1至%2行）。")
                 .arg(numbered ? r.left(40).toString() : QString::number(*rowNumber))
                 .arg(kMaxRows);
    return false;
}

class XlsxReader : public Reader
{
public:
    explicit XlsxReader(const QString& path)
        : Reader(path)
    { }

    bool load(QString* error, Failure* failure)
    {
        const auto fail = [&](Failure kind, const QString& text) {
            setError(error, text);
            *failure = kind;
            return false;
        };
        QString missing;
        if (!Libzip::library().load(&missing))
            return fail(Failure::Refused, missing);
        ZipParts zip(path());
        if (!zip.open())
            return fail(Failure::NotWorkbook, QStringLiteral("不是有效的Excel文件。"));
        Fault fault;
        QHash<QString, Relationship> rootRels;
        if (!readRelationships(zip, QStringLiteral("_rels/.rels"), QString(), &rootRels, &fault))
            return fail(fault.kind, fault.text);
        QString workbookPart = QStringLiteral("xl/workbook.xml");
        for (const Relationship& r : std::as_const(rootRels)) {
            if (r.type.endsWith(QLatin1String("/officeDocument")))
                workbookPart = r.target;
        }
        const QString folder = folderOf(workbookPart);
        QHash<QString, Relationship> rels;
        if (!readRelationships(zip,
                folder + QStringLiteral("_rels/") + QFileInfo(workbookPart).fileName() + QStringLiteral(".rels"),
                folder, &rels, &fault))
            return fail(fault.kind, fault.text);
        QString sharedPart;
        QString stylesPart;
        for (const Relationship& r : std::as_const(rels)) {
            if (r.type.endsWith(QLatin1String("/sharedStrings")))
                sharedPart = r.target;
            else if (r.type.endsWith(QLatin1String("/styles")))
                stylesPart = r.target;
        }

        auto file = zip.part(workbookPart);
        if (!file)
            return fail(Failure::NotWorkbook, QStringLiteral("不是有效的Excel文件：缺少工作簿。"));
        QXmlStreamReader xml(file.get());
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("workbookPr")) {
                const auto v = a.value(QLatin1String("date1904"));
                m_date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            } else if (xml.name() == QLatin1String("sheet")) {
                QString id = a.value(kRelationshipsNs, QLatin1String("id")).toString();
                if (id.isEmpty())
                    id = a.value(QLatin1String("r:id")).toString();
                const auto rel = rels.constFind(id);
                // Chart sheets and the like hold no cells.
                if (rel == rels.constEnd() || !rel->type.endsWith(QLatin1String("/worksheet")))
                    continue;
                m_names << a.value(QLatin1String("name")).toString();
                m_parts << rel->target;
            }
        }
        if (!file->fault().isEmpty())
            return fail(Failure::Refused, file->fault());
        if (xml.hasError())
            return fail(Failure::Damaged, xmlFault(QStringLiteral("不是有效的Excel文件"), xml));
        file.reset();
        if (!sharedPart.isEmpty() && !readSharedStrings(zip, sharedPart, &fault))
            return fail(fault.kind, fault.text);
        if (!stylesPart.isEmpty() && !readStyles(zip, stylesPart, &fault))
            return fail(fault.kind, fault.text);
        return true;
    }

    QStringList sheetNames() const override { return m_names; }

    bool forEachRow(int sheet, const RowVisitor& visit, QString* error) override
    {
        setError(error, {});
        setFailure(Failure::None);
        const auto fail = [&](Failure kind, const QString& text) {
            setError(error, text);
            setFailure(kind);
            return false;
        };
        if (sheet < 0 || sheet >= m_parts.size())
            return fail(Failure::Damaged, QStringLiteral("没有这个工作表。"));
        ZipParts zip(path());
        if (!zip.open())
            return fail(Failure::Refused, QStringLiteral("无法打开Excel文件。"));
        auto file = zip.part(m_parts[sheet], kMaxSheetPartBytes);
        if (!file)
            return fail(Failure::Damaged, QStringLiteral("工作表无法读取。"));
        QXmlStreamReader xml(file.get());
        SparseCells cells;
        int rowNumber = 0;
        bool inRow = false;
        int nextColumn = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                QString lastRow;
                if (xml.name() == QLatin1String("dimension")) {
                    // The used range is said before the rows: a sheet past the grid is refused before they are read.
                    if (pastTheGrid(xml.attributes().value(QLatin1String("ref")), &lastRow))
                        return fail(Failure::Refused,
                            QStringLiteral("工作表的行号“%1”超出了Excel的范围（1至%2行）。")
                                .arg(lastRow)
                                .arg(kMaxRows));
                } else if (xml.name() == QLatin1String("row")) {
                    QString past;
                    if (!nextRowNumber(xml.attributes().value(QLatin1String("r")), &rowNumber, &past))
                        return fail(Failure::Refused, past);
                    if (!reportProgress(file->inflated(), file->declaredSize()))
                        return false;
                    cells.clear();
                    inRow = true;
                    nextColumn = 0;
                } else if (inRow && xml.name() == QLatin1String("c")) {
                    const auto a = xml.attributes();
                    const auto reference = a.value(QLatin1String("r"));
                    int column = nextColumn;
                    if (!reference.isEmpty()) {
                        column = columnOf(reference);
                        if (column < 0)
                            return fail(Failure::Refused,
                                QStringLiteral("单元格位置“%1”超出了Excel的范围（A至XFD列）。")
                                    .arg(reference.left(40)));
                    } else if (column >= kMaxColumns) {
                        return fail(Failure::Refused,
                            QStringLiteral("第%1行的单元格超出了Excel的范围（A至XFD列）。").arg(rowNumber));
                    }
                    nextColumn = column + 1;
                    Cell cell;
                    if (!readCell(
                            xml, a.value(QLatin1String("t")).toString(), a.value(QLatin1String("s")).toInt(), &cell))
                        return fail(Failure::Refused, tooLongText());
                    if (!cell.isEmpty())
                        cells.set(column, cell);
                }
            } else if (xml.isEndElement()) {
                if (xml.name() == QLatin1String("row")) {
                    inRow = false;
                    if (!cells.isEmpty() && !visit(rowNumber, cells.row(rowWidth())))
                        return false;
                } else if (xml.name() == QLatin1String("sheetData")) {
                    break;
                }
            }
        }
        if (!file->fault().isEmpty())
            return fail(Failure::Refused, file->fault());
        if (xml.hasError())
            return fail(Failure::Damaged, xmlFault(QStringLiteral("工作表内容有误"), xml));
        return true;
    }

    bool mergedRanges(int sheet, QVector<MergedRange>* ranges, QString* error) override
    {
        ranges->clear();
        setError(error, {});
        setFailure(Failure::None);
        const auto fail = [&](Failure kind, const QString& text) {
            ranges->clear();
            setError(error, text);
            setFailure(kind);
            return false;
        };
        if (sheet < 0 || sheet >= m_parts.size())
            return fail(Failure::Damaged, QStringLiteral("没有这个工作表。"));
        ZipParts zip(path());
        if (!zip.open())
            return fail(Failure::Refused, QStringLiteral("无法打开Excel文件。"));
        auto file = zip.part(m_parts[sheet], kMaxSheetPartBytes);
        if (!file)
            return fail(Failure::Damaged, QStringLiteral("工作表无法读取。"));
        // The sheet lists its merged cells after its rows: its bytes are searched for them, and its rows are read
        // once, by the walk that hands them over. A row past the grid is refused on the way, before any is handed
        // over and before what follows it.
        ElementScan scan({QByteArrayLiteral("dimension"), QByteArrayLiteral("row"), QByteArrayLiteral("mergeCell")});
        bool tooMany = false;
        QString pastRow;
        int rowNumber = 0;
        const auto found = [&](QByteArrayView name, QByteArrayView attributes) {
            if (name == "row")
                return nextRowNumber(
                    QString::fromLatin1(ElementScan::attribute(attributes, "r")), &rowNumber, &pastRow);
            const QString ref = QString::fromLatin1(ElementScan::attribute(attributes, "ref"));
            QString lastRow;
            if (name == "dimension") {
                // Refused by the walk of its rows at once: nothing to spread.
                return !pastTheGrid(ref, &lastRow);
            }
            MergedRange range;
            if (!rangeOf(ref, &range))
                return true;
            if (ranges->size() >= kMaxMergedRanges) {
                tooMany = true;
                return false;
            }
            ranges->append(range);
            return true;
        };
        QByteArray buffer(1 << 18, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file->read(buffer.data(), buffer.size());
            if (n < 0) {
                if (!file->fault().isEmpty())
                    return fail(Failure::Refused, file->fault());
                return fail(Failure::Damaged, QStringLiteral("工作表无法读取。"));
            }
            if (n == 0)
                break;
            if (!scan.feed(buffer.constData(), n, found)) {
                if (tooMany)
                    return fail(Failure::Refused, tooManyMerges());
                if (!pastRow.isEmpty())
                    return fail(Failure::Refused, pastRow);
                ranges->clear();
                return true; // a used range past the grid
            }
            if (!reportProgress(file->inflated(), file->declaredSize()))
                return fail(Failure::None, {});
        }
        return true;
    }

private:
    // Whether a used range ("A1:XFD1048577") ends below the grid's last row; `lastRow` the number it says.
    static bool pastTheGrid(QStringView ref, QString* lastRow)
    {
        const QStringView last = ref.mid(ref.lastIndexOf(QLatin1Char(':')) + 1);
        qsizetype digits = 0;
        while (digits < last.size() && last[digits].isLetter())
            ++digits;
        bool numbered = false;
        const qint64 row = last.mid(digits).toLongLong(&numbered);
        *lastRow = last.mid(digits).left(40).toString();
        return numbered && row > kMaxRows;
    }

    // "B2:C5"; false for anything else, or a range outside the grid.
    static bool rangeOf(QStringView ref, MergedRange* out)
    {
        const qsizetype colon = ref.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return false;
        const auto cell = [](QStringView r, int* row, int* column) {
            *column = columnOf(r);
            qsizetype digits = 0;
            while (digits < r.size() && r[digits].isLetter())
                ++digits;
            bool ok = false;
            *row = r.mid(digits).toInt(&ok);
            return ok && *column >= 0 && *row >= 1 && *row <= kMaxRows;
        };
        return cell(ref.left(colon), &out->firstRow, &out->firstColumn)
            && cell(ref.mid(colon + 1), &out->lastRow, &out->lastColumn) && out->firstRow <= out->lastRow
            && out->firstColumn <= out->lastColumn;
    }

    bool readSharedStrings(ZipParts& zip, const QString& part, Fault* fault)
    {
        auto file = zip.part(part, kMaxStringsPartBytes);
        if (!file)
            return true;
        QXmlStreamReader xml(file.get());
        QString text;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                if (!readStringItem(xml, &text)) {
                    *fault = {Failure::Refused, tooLongText()};
                    return false;
                }
                m_shared.append(text);
            }
        }
        m_shared.squeeze();
        *fault = partFault(xml, *file);
        return fault->kind == Failure::None;
    }

    bool readStyles(ZipParts& zip, const QString& part, Fault* fault)
    {
        auto file = zip.part(part);
        if (!file)
            return true;
        QHash<int, QString> codes;
        QXmlStreamReader xml(file.get());
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const auto a = xml.attributes();
                if (xml.name() == QLatin1String("numFmt")) {
                    codes.insert(
                        a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
                } else if (xml.name() == QLatin1String("cellXfs")) {
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                    const int id = a.value(QLatin1String("numFmtId")).toInt();
                    m_dateStyles << isDateFormat(id, codes.value(id));
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        }
        *fault = partFault(xml, *file);
        return fault->kind == Failure::None;
    }

    // False when a text of the cell grows past kMaxTextLength.
    bool readCell(QXmlStreamReader& xml, const QString& type, int style, Cell* out)
    {
        QString value;
        QString inlineText;
        bool hasInline = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    value = xml.readElementText();
                    if (value.size() > kMaxTextLength)
                        return false;
                } else if (xml.name() == QLatin1String("is")) {
                    if (!readStringItem(xml, &inlineText))
                        return false;
                    hasInline = true;
                } else {
                    xml.skipCurrentElement();
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                break;
            }
        }
        *out = cellOf(type, style, value, hasInline ? &inlineText : nullptr);
        return true;
    }

    Cell cellOf(const QString& type, int style, const QString& value, const QString* inlineText) const
    {
        if (type == QLatin1String("inlineStr"))
            return inlineText ? textCell(*inlineText) : Cell {};
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qsizetype index = value.toLongLong(&ok);
            return ok && index >= 0 && index < m_shared.size() ? textCell(m_shared.at(index)) : Cell {};
        }
        if (type == QLatin1String("str"))
            return textCell(value);
        if (type == QLatin1String("b")) {
            Cell c;
            c.type = Cell::Type::Boolean;
            c.number = value.trimmed() == QLatin1String("1") ? 1 : 0;
            c.text = c.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            return c;
        }
        if (type == QLatin1String("e")) {
            Cell c;
            c.type = Cell::Type::Error;
            c.text = value;
            return c;
        }
        if (type == QLatin1String("d"))
            return dateCell(isoMoment(value));
        if (value.isEmpty())
            return {};
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok)
            return textCell(value);
        if (style >= 0 && style < m_dateStyles.size() && m_dateStyles[style])
            return dateCell(fromSerial(number, m_date1904));
        return numberCell(number);
    }

    QStringList m_names;
    QStringList m_parts;
    SharedStrings m_shared;
    QVector<bool> m_dateStyles;
    bool m_date1904 = false;
};

// ---------------------------------------------------------------- xls

// The reader program's bounds: CPU seconds, address space, and how long it may stay silent while it works.
constexpr int kReaderCpuSeconds = 20;
constexpr rlim_t kReaderMemoryBytes = rlim_t(1) << 30;
constexpr int kReaderSilenceMs = 30000;
constexpr int kReaderTurnMs = 100;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false; // the sanitizer's shadow memory needs terabytes of address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif
#else
constexpr bool kLimitAddressSpace = true;
#endif

void limitReader()
{
    // Runs in the child between fork and exec: system calls only.
    rlimit cpu {kReaderCpuSeconds, kReaderCpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    if (kLimitAddressSpace) {
        rlimit memory {kReaderMemoryBytes, kReaderMemoryBytes};
        setrlimit(RLIMIT_AS, &memory);
    }
    rlimit none {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    setrlimit(RLIMIT_FSIZE, &none);
}

QString faultText(XlsStream::XlsFault fault)
{
    using XlsStream::XlsFault;
    switch (fault) {
    case XlsFault::NotWorkbook:
        return QStringLiteral("不是有效的Excel文件。");
    case XlsFault::Password:
        return QStringLiteral("Excel文件有密码保护。");
    case XlsFault::NoSuchSheet:
        return QStringLiteral("没有这个工作表。");
    case XlsFault::OutOfMemory:
        return QStringLiteral("文件太大，读取时内存不足。");
    case XlsFault::Unreadable:
        return QStringLiteral("文件无法打开。");
    case XlsFault::TooLong:
        return QStringLiteral("文件中有一段文字超过了Excel的长度，不是正常的Excel文件。");
    }
    return {};
}

Failure failureOf(XlsStream::XlsFault fault)
{
    using XlsStream::XlsFault;
    switch (fault) {
    case XlsFault::NotWorkbook:
        return Failure::NotWorkbook;
    case XlsFault::NoSuchSheet:
        return Failure::Damaged;
    default:
        return Failure::Refused;
    }
}

/** Legacy .xls through the reader program: its names when opened, one run of it for each walk of a sheet. */
class XlsReader : public Reader
{
public:
    explicit XlsReader(const QString& path)
        : Reader(path)
    { }

    bool load(QString* error, Failure* failure)
    {
        const bool ok = run(-1, nullptr, error);
        *failure = this->failure();
        return ok;
    }

    QStringList sheetNames() const override { return m_names; }

    bool forEachRow(int sheet, const RowVisitor& visit, QString* error) override
    {
        setError(error, {});
        if (sheet < 0 || sheet >= m_names.size()) {
            setFailure(Failure::Damaged);
            setError(error, QStringLiteral("没有这个工作表。"));
            return false;
        }
        return run(sheet, &visit, error);
    }

    bool mergedRanges(int sheet, QVector<MergedRange>* ranges, QString* error) override
    {
        ranges->clear();
        setError(error, {});
        if (sheet < 0 || sheet >= m_names.size()) {
            setFailure(Failure::Damaged);
            setError(error, QStringLiteral("没有这个工作表。"));
            return false;
        }
        return run(sheet, nullptr, error, ranges);
    }

private:
    // One run of the reader program: the names (sheet < 0), the rows of a sheet handed to the visitor, or the
    // merged cells of a sheet.
    bool run(int sheet, const RowVisitor* visit, QString* error, QVector<MergedRange>* merges = nullptr)
    {
        setFailure(Failure::None);
        const auto fail = [&](Failure kind, const QString& text) {
            setError(error, text);
            setFailure(kind);
            return false;
        };
        const QString program = xlsReaderProgram();
        if (program.isEmpty())
            return fail(Failure::Refused,
                QStringLiteral("找不到读取.xls文件的程序OrvaneXlsReader，它应在程序所在的文件夹中。"));
        QProcess reader;
        reader.setProgram(program);
        QStringList arguments {path()};
        if (sheet >= 0)
            arguments << QString::number(sheet);
        if (merges)
            arguments << QStringLiteral("merges");
        reader.setArguments(arguments);
        reader.setStandardInputFile(QProcess::nullDevice());
        reader.setStandardErrorFile(QProcess::nullDevice());
        reader.setChildProcessModifier(limitReader);
        reader.start(QIODevice::ReadOnly);
        if (!reader.waitForStarted())
            return fail(Failure::Refused, QStringLiteral("无法启动读取程序%1：%2").arg(program, reader.errorString()));

        // The reader ends by itself after its last record; one stopped before is ended here.
        bool lastRecord = false;
        const auto end = qScopeGuard([&reader, &lastRecord] {
            if (!lastRecord || !reader.waitForFinished(2000))
                reader.kill();
            reader.waitForFinished();
        });
        XlsStream::Decoder stream;
        QStringList names;
        // Records handed over: the walk's progress, whose whole the reader does not say.
        qint64 records = 0;
        QElapsedTimer silence;
        silence.start();
        for (;;) {
            using Step = XlsStream::Decoder::Step;
            const Step step = stream.next();
            if (step == Step::NeedMore) {
                if (reader.bytesAvailable() > 0) {
                    stream.feed(reader.read(1 << 20));
                    silence.restart();
                    continue;
                }
                // Waited for in short turns, so that a stop asked for meanwhile is seen.
                if (reader.state() == QProcess::NotRunning || !reader.waitForReadyRead(kReaderTurnMs)) {
                    if (reader.bytesAvailable() > 0)
                        continue;
                    if (reader.state() == QProcess::NotRunning || silence.elapsed() >= kReaderSilenceMs)
                        return fail(Failure::Refused, ended(reader));
                    if (!reportProgress(records, 0))
                        return fail(Failure::None, {});
                }
                continue;
            }
            if (step == Step::Merged || step == Step::Row) {
                if (!reportProgress(++records, 0))
                    return fail(Failure::None, {});
            }
            if (step == Step::SheetName) {
                names << stream.sheetName();
                continue;
            }
            if (step == Step::Merged) {
                if (merges && merges->size() >= kMaxMergedRanges) {
                    merges->clear();
                    return fail(Failure::Refused, tooManyMerges());
                }
                if (merges)
                    merges->append(stream.merged());
                continue;
            }
            if (step == Step::Row) {
                if (!visit)
                    continue;
                SparseCells cells;
                for (const auto& [column, cell] : stream.cells())
                    cells.set(column, cell);
                if (!(*visit)(stream.row() + 1, cells.row(rowWidth())))
                    return false;
                continue;
            }
            lastRecord = step == Step::Fault || step == Step::End;
            if (step == Step::Fault)
                return fail(failureOf(stream.fault()), faultText(stream.fault()));
            if (step == Step::Malformed)
                return fail(Failure::Refused, QStringLiteral("读取程序的输出有误（%1）。").arg(stream.problem()));
            break; // End
        }
        if (sheet < 0)
            m_names = names;
        return true;
    }

    // Why the reader program stopped before the end of its stream; stops it first when it is still there.
    static QString ended(QProcess& reader)
    {
        if (reader.state() != QProcess::NotRunning) {
            reader.kill();
            reader.waitForFinished();
            return QStringLiteral("读取超时（%1秒没有进展），已停止读取。").arg(kReaderSilenceMs / 1000);
        }
        if (reader.exitStatus() == QProcess::CrashExit && reader.exitCode() == SIGXCPU)
            return QStringLiteral("读取时间过长（超过%1秒），已停止读取。").arg(kReaderCpuSeconds);
        if (reader.exitStatus() == QProcess::CrashExit)
            return QStringLiteral("文件已损坏，读取时出错。");
        return QStringLiteral("读取程序意外结束（%1）。").arg(reader.exitCode());
    }

    QStringList m_names;
};

} // namespace

Cell Cell::fromText(const QString& text)
{
    Cell c;
    c.type = Type::Text;
    c.text = text;
    return c;
}

Cell Cell::fromNumber(double value)
{
    Cell c;
    c.type = Type::Number;
    c.number = value;
    c.text = numberText(value);
    return c;
}

Cell Cell::fromDateTime(const QDateTime& moment)
{
    Cell c;
    if (!moment.isValid())
        return c;
    c.type = Type::DateTime;
    c.dateTime = moment;
    c.text = dateText(moment);
    return c;
}

bool Cell::lostDigits() const
{
    return type == Type::Number && std::isfinite(number) && std::fabs(number) >= 1e15;
}

Reader::~Reader() = default;

bool Reader::mergedRanges(int, QVector<MergedRange>* ranges, QString* error)
{
    ranges->clear();
    setError(error, {});
    return true;
}

std::unique_ptr<Reader> open(const QString& path, QString* error, Failure* failure)
{
    Failure kind = Failure::None;
    std::unique_ptr<Reader> reader;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error,
            QFileInfo::exists(path) ? QStringLiteral("无法读取文件：") + file.errorString()
                                    : QStringLiteral("文件不存在。"));
        kind = Failure::Refused;
    } else {
        const QByteArray head = file.read(8);
        file.close();
        if (head.startsWith("PK\x03\x04")) {
            auto xlsx = std::make_unique<XlsxReader>(path);
            if (xlsx->load(error, &kind))
                reader = std::move(xlsx);
        } else if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
            auto xls = std::make_unique<XlsReader>(path);
            if (xls->load(error, &kind))
                reader = std::move(xls);
        } else {
            setError(error, QStringLiteral("不是Excel文件。"));
            kind = Failure::NotWorkbook;
        }
    }
    if (failure)
        *failure = reader ? Failure::None : kind;
    return reader;
}

namespace {

/**
 * The merged ranges over several rows, found for a row without walking them all: sorted by their first row, those
 * that reach the row kept at hand as the rows go down (rows out of order start the search again).
 */
class Spreads
{
public:
    explicit Spreads(const QVector<MergedRange>& ranges)
    {
        for (const MergedRange& r : ranges) {
            if (r.lastRow > r.firstRow)
                m_all.append({r, {}});
        }
        std::stable_sort(m_all.begin(), m_all.end(),
            [](const Spread& a, const Spread& b) { return a.range.firstRow < b.range.firstRow; });
    }
    bool isEmpty() const { return m_all.isEmpty(); }

    /// Gives the row's cells inside a range below its first row the value of the range's first cell.
    void apply(int sheetRow, Row* cells)
    {
        if (sheetRow < m_row) {
            m_next = 0;
            m_open.clear();
        }
        m_row = sheetRow;
        while (m_next < m_all.size() && m_all[m_next].range.firstRow <= sheetRow)
            m_open.append(m_next++);
        m_open.removeIf([&](qsizetype i) { return m_all[i].range.lastRow < sheetRow; });
        for (const qsizetype i : std::as_const(m_open)) {
            Spread& s = m_all[i];
            const int column = s.range.firstColumn;
            if (sheetRow == s.range.firstRow)
                s.value = column < cells->size() ? cells->at(column) : Cell {};
            else if (column < cells->size() && cells->at(column).isEmpty())
                (*cells)[column] = s.value;
        }
    }

private:
    struct Spread
    {
        MergedRange range;
        Cell value; // the first cell's, once the range's first row was read
    };
    QVector<Spread> m_all;
    QVector<qsizetype> m_open; // indexes into m_all of the ranges begun and not yet ended
    qsizetype m_next = 0;
    int m_row = 0;
};

} // namespace

bool forEachRecord(Reader& reader, int sheet, QStringList* titles, const RowVisitor& visit, QString* error)
{
    QStringList names;
    bool haveTitles = false;
    const int width = reader.rowWidth();
    QVector<MergedRange> ranges;
    if (reader.spreadsMerged()) {
        // The merged cells are looked up before the rows, without moving the walk's progress: it is that of the rows,
        // from the first one on (a stop asked for meanwhile still stops).
        const Progress told = reader.m_progress;
        if (told)
            reader.m_progress = [told](qint64, qint64 total) { return told(0, total); };
        const bool found = reader.mergedRanges(sheet, &ranges, error);
        reader.m_progress = told;
        if (!found)
            return false;
    }
    Spreads spreads(ranges);
    ranges = {};
    qint64 cells = 0;
    bool tooMany = false;
    const bool ok = reader.forEachRow(
        sheet,
        [&](int sheetRow, const Row& row) {
            if (!haveTitles) {
                haveTitles = true;
                for (int c = 0; c < row.size(); ++c) {
                    const QString t = row[c].text.trimmed();
                    names << (t.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : t);
                }
                // Trailing columns without a title hold nothing a record can name.
                while (!names.isEmpty() && names.last() == QStringLiteral("F%1").arg(names.size()))
                    names.removeLast();
                if (titles)
                    *titles = names;
                // Cells past the titles are dropped anyway: the reader need not lay them out.
                reader.setRowWidth(int(names.size()));
                return true;
            }
            cells += names.size();
            if (cells > kMaxSheetCells) {
                tooMany = true;
                return false;
            }
            Row record = row;
            // A row as wide as the titles already is handed on without a copy.
            if (record.size() != names.size())
                record.resize(names.size());
            if (!spreads.isEmpty())
                spreads.apply(sheetRow, &record);
            return visit(sheetRow, record);
        },
        error);
    reader.setRowWidth(width);
    if (titles && !haveTitles)
        titles->clear();
    if (tooMany) {
        reader.setFailure(Failure::Refused);
        setError(error,
            QStringLiteral("工作表太大：%1列的数据超过%2个单元格，不能导入。请删除多余的行或列，或分成几个文件导入。")
                .arg(names.size())
                .arg(kMaxSheetCells));
    }
    return ok;
}

QString columnName(int index)
{
    QString name;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

int columnOf(QStringView reference)
{
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        const QChar u = c.toUpper();
        if (u < QLatin1Char('A') || u > QLatin1Char('Z'))
            break;
        // XFD, the last column, has three letters: a fourth is past it, and would soon overflow.
        if (++letters > 3)
            return -1;
        column = column * 26 + (u.unicode() - u'A' + 1);
    }
    return letters == 0 || column > kMaxColumns ? -1 : column - 1;
}

QString xlsReaderProgram()
{
    const QString program = AppInfo::shippedFile(QStringLiteral("OrvaneXlsReader"));
    return !program.isEmpty() && QFileInfo(program).isExecutable() ? program : QString();
}

QDateTime fromSerial(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return {};
    double days = std::floor(serial);
    qint64 seconds = std::llround((serial - days) * 86400.0);
    QDate base;
    if (date1904)
        base = QDate(1904, 1, 1);
    else if (serial < 1 || serial >= 61)
        base = QDate(1899, 12, 30);
    else
        base = QDate(1899, 12, 31); // before the day that never was, Excel counts from 1 January 1900 = 1
    // The date and the time of day as the sheet shows them: not time elapsed since a midnight the clocks may
    // have skipped.
    QDate day = base.addDays(qint64(days));
    if (seconds >= 86400) {
        day = day.addDays(1);
        seconds -= 86400;
    }
    return DbDates::local(day, QTime::fromMSecsSinceStartOfDay(int(seconds * 1000)));
}

bool isDateFormat(int numFmtId, const QString& formatCode)
{
    if ((numFmtId >= 14 && numFmtId <= 22) || (numFmtId >= 27 && numFmtId <= 36) || (numFmtId >= 45 && numFmtId <= 47)
        || (numFmtId >= 50 && numFmtId <= 58))
        return true;
    if (formatCode.isEmpty())
        return false;
    // The first section, without quoted text, escaped characters, fill and padding marks, and bracketed colours
    // and conditions (elapsed times [h], [mm], [ss] are times).
    QString code;
    const QString first = formatCode.section(QLatin1Char(';'), 0, 0);
    for (int i = 0; i < first.size(); ++i) {
        const QChar c = first[i];
        if (c == QLatin1Char('"')) {
            const int close = first.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? int(first.size()) : close;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const int close = first.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = first.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            static const QRegularExpression elapsed(QStringLiteral("^(h+|m+|s+)$"));
            if (elapsed.match(inside).hasMatch())
                code += inside;
            i = close < 0 ? int(first.size()) : close;
        } else {
            code += c.toLower();
        }
    }
    static const QRegularExpression dateLetters(QStringLiteral("[dmyhse]"));
    if (code.contains(QLatin1String("general")))
        return false;
    // "e" is the era year of Chinese formats; an exponent "E+" belongs to numbers.
    code.remove(QRegularExpression(QStringLiteral("e[+-]")));
    return code.contains(dateLetters);
}

} // namespace Workbook
