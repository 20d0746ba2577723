#include "platform/logic/Workbook.h"

#include <freexl.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>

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
    Cell c;
    c.type = Cell::Type::Text;
    c.text = text;
    return c;
}

Cell numberCell(double v)
{
    Cell c;
    c.type = Cell::Type::Number;
    c.number = v;
    c.text = numberText(v);
    return c;
}

Cell dateCell(const QDateTime& d)
{
    Cell c;
    if (!d.isValid())
        return c;
    c.type = Cell::Type::DateTime;
    c.dateTime = d;
    c.text = dateText(d);
    return c;
}

bool holdsValue(const Row& row)
{
    for (const Cell& c : row) {
        if (!c.isEmpty())
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- xlsx

const QString kRelationshipsNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

/** One member of a zip archive as a sequential device, inflated as it is read. */
class ZipEntry : public QIODevice
{
public:
    explicit ZipEntry(zip_file_t* file)
        : m_file(file)
    {
        open(QIODevice::ReadOnly);
    }
    ~ZipEntry() override { zip_fclose(m_file); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(maxSize));
        return n < 0 ? -1 : n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    zip_file_t* m_file;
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
            zip_discard(m_zip);
    }
    ZipParts(const ZipParts&) = delete;
    ZipParts& operator=(const ZipParts&) = delete;

    bool open()
    {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(m_path).constData(), ZIP_RDONLY, &error);
        return m_zip != nullptr;
    }
    /// The part opened for reading; null when it is not there.
    std::unique_ptr<QIODevice> part(const QString& name)
    {
        const zip_int64_t index = zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0)
            return nullptr;
        zip_file_t* file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
        if (!file)
            return nullptr;
        return std::make_unique<ZipEntry>(file);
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

QHash<QString, Relationship> readRelationships(ZipParts& zip, const QString& relsPart, const QString& fromFolder)
{
    QHash<QString, Relationship> out;
    auto file = zip.part(relsPart);
    if (!file)
        return out;
    QXmlStreamReader xml(file.get());
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship"))
            continue;
        const auto a = xml.attributes();
        if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
            continue;
        out.insert(a.value(QLatin1String("Id")).toString(),
            {a.value(QLatin1String("Type")).toString(),
                resolvePart(fromFolder, a.value(QLatin1String("Target")).toString())});
    }
    return out;
}

// The text of an <si> or <is> element: its own <t> and those of its runs, without phonetic runs.
QString readStringItem(QXmlStreamReader& xml)
{
    const QString end = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

class XlsxReader : public Reader
{
public:
    explicit XlsxReader(const QString& path)
        : m_path(path)
    { }

    bool load(QString* error)
    {
        ZipParts zip(m_path);
        if (!zip.open()) {
            setError(error, QStringLiteral("不是有效的Excel文件。"));
            return false;
        }
        QString workbookPart = QStringLiteral("xl/workbook.xml");
        for (const Relationship& r : readRelationships(zip, QStringLiteral("_rels/.rels"), QString())) {
            if (r.type.endsWith(QLatin1String("/officeDocument")))
                workbookPart = r.target;
        }
        const QString folder = folderOf(workbookPart);
        const QHash<QString, Relationship> rels = readRelationships(
            zip, folder + QStringLiteral("_rels/") + QFileInfo(workbookPart).fileName() + QStringLiteral(".rels"), folder);
        QString sharedPart;
        QString stylesPart;
        for (const Relationship& r : rels) {
            if (r.type.endsWith(QLatin1String("/sharedStrings")))
                sharedPart = r.target;
            else if (r.type.endsWith(QLatin1String("/styles")))
                stylesPart = r.target;
        }

        auto file = zip.part(workbookPart);
        if (!file) {
            setError(error, QStringLiteral("不是有效的Excel文件：缺少工作簿。"));
            return false;
        }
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
        if (xml.hasError()) {
            setError(error, QStringLiteral("不是有效的Excel文件：") + xml.errorString());
            return false;
        }
        file.reset();
        if (!sharedPart.isEmpty())
            readSharedStrings(zip, sharedPart);
        if (!stylesPart.isEmpty())
            readStyles(zip, stylesPart);
        return true;
    }

    QStringList sheetNames() const override { return m_names; }

    bool forEachRow(int sheet, const RowVisitor& visit, QString* error) override
    {
        setError(error, {});
        if (sheet < 0 || sheet >= m_parts.size()) {
            setError(error, QStringLiteral("没有这个工作表。"));
            return false;
        }
        ZipParts zip(m_path);
        if (!zip.open()) {
            setError(error, QStringLiteral("无法打开Excel文件。"));
            return false;
        }
        auto file = zip.part(m_parts[sheet]);
        if (!file) {
            setError(error, QStringLiteral("工作表无法读取。"));
            return false;
        }
        QXmlStreamReader xml(file.get());
        Row row;
        int rowNumber = 0;
        bool inRow = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("row")) {
                    const int r = xml.attributes().value(QLatin1String("r")).toInt();
                    rowNumber = r > 0 ? r : rowNumber + 1;
                    row.clear();
                    inRow = true;
                } else if (inRow && xml.name() == QLatin1String("c")) {
                    const auto a = xml.attributes();
                    int column = columnOf(a.value(QLatin1String("r")).toString());
                    if (column < 0)
                        column = int(row.size());
                    const Cell cell = readCell(xml, a.value(QLatin1String("t")).toString(),
                        a.value(QLatin1String("s")).toInt());
                    if (column >= row.size())
                        row.resize(column + 1);
                    row[column] = cell;
                }
            } else if (xml.isEndElement()) {
                if (xml.name() == QLatin1String("row")) {
                    inRow = false;
                    if (holdsValue(row) && !visit(rowNumber, row))
                        return false;
                } else if (xml.name() == QLatin1String("sheetData")) {
                    break;
                }
            }
        }
        if (xml.hasError()) {
            setError(error, QStringLiteral("工作表内容有误：") + xml.errorString());
            return false;
        }
        return true;
    }

private:
    void readSharedStrings(ZipParts& zip, const QString& part)
    {
        auto file = zip.part(part);
        if (!file)
            return;
        QXmlStreamReader xml(file.get());
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                m_shared << readStringItem(xml);
        }
    }

    void readStyles(ZipParts& zip, const QString& part)
    {
        auto file = zip.part(part);
        if (!file)
            return;
        QHash<int, QString> codes;
        QXmlStreamReader xml(file.get());
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const auto a = xml.attributes();
                if (xml.name() == QLatin1String("numFmt")) {
                    codes.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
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
    }

    Cell readCell(QXmlStreamReader& xml, const QString& type, int style)
    {
        QString value;
        QString inlineText;
        bool hasInline = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("v")) {
                    value = xml.readElementText();
                } else if (xml.name() == QLatin1String("is")) {
                    inlineText = readStringItem(xml);
                    hasInline = true;
                } else {
                    xml.skipCurrentElement();
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                break;
            }
        }
        if (type == QLatin1String("inlineStr"))
            return hasInline ? textCell(inlineText) : Cell {};
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.toInt(&ok);
            return ok && index >= 0 && index < m_shared.size() ? textCell(m_shared[index]) : Cell {};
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
            return dateCell(QDateTime::fromString(value, Qt::ISODate));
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

    QString m_path;
    QStringList m_names;
    QStringList m_parts;
    QStringList m_shared;
    QVector<bool> m_dateStyles;
    bool m_date1904 = false;
};

// ---------------------------------------------------------------- xls

class XlsReader : public Reader
{
public:
    ~XlsReader() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }

    bool load(const QString& path, QString* error)
    {
        const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
        if (rc != FREEXL_OK) {
            m_handle = nullptr;
            setError(error, QStringLiteral("不是有效的Excel文件（%1）。").arg(rc));
            return false;
        }
        unsigned int info = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
            setError(error, QStringLiteral("Excel文件有密码保护。"));
            return false;
        }
        unsigned int sheets = 0;
        freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
        for (unsigned int i = 0; i < sheets; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) == FREEXL_OK)
                m_names << QString::fromUtf8(name ? name : "");
        }
        return true;
    }

    QStringList sheetNames() const override { return m_names; }

    bool forEachRow(int sheet, const RowVisitor& visit, QString* error) override
    {
        setError(error, {});
        if (sheet < 0 || sheet >= m_names.size()
            || freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(sheet)) != FREEXL_OK) {
            setError(error, QStringLiteral("没有这个工作表。"));
            return false;
        }
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK) {
            setError(error, QStringLiteral("工作表无法读取。"));
            return false;
        }
        Row row;
        for (unsigned int r = 0; r < rows; ++r) {
            row.fill(Cell {}, columns);
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(m_handle, r, c, &v) != FREEXL_OK)
                    continue;
                row[c] = cellOf(v);
            }
            if (holdsValue(row) && !visit(int(r) + 1, row))
                return false;
        }
        return true;
    }

private:
    static Cell cellOf(const FreeXL_CellValue& v)
    {
        switch (v.type) {
        case FREEXL_CELL_INT:
            return numberCell(v.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return numberCell(v.value.double_value);
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return textCell(QString::fromUtf8(v.value.text_value ? v.value.text_value : ""));
        case FREEXL_CELL_DATE:
            return dateCell(QDateTime(QDate::fromString(QString::fromLatin1(v.value.text_value), Qt::ISODate), QTime(0, 0)));
        case FREEXL_CELL_DATETIME:
            return dateCell(QDateTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        case FREEXL_CELL_TIME:
            return dateCell(QDateTime(QDate(1899, 12, 30),
                QTime::fromString(QString::fromLatin1(v.value.text_value), QStringLiteral("HH:mm:ss"))));
        default:
            return {};
        }
    }

    const void* m_handle = nullptr;
    QStringList m_names;
};

} // namespace

Reader::~Reader() = default;

std::unique_ptr<Reader> open(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QFileInfo::exists(path) ? QStringLiteral("无法读取文件：") + file.errorString()
                                                  : QStringLiteral("文件不存在。"));
        return nullptr;
    }
    const QByteArray head = file.read(8);
    file.close();
    if (head.startsWith("PK\x03\x04")) {
        auto reader = std::make_unique<XlsxReader>(path);
        if (!reader->load(error))
            return nullptr;
        return reader;
    }
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        auto reader = std::make_unique<XlsReader>();
        if (!reader->load(path, error))
            return nullptr;
        return reader;
    }
    setError(error, QStringLiteral("不是Excel文件。"));
    return nullptr;
}

bool forEachRecord(Reader& reader, int sheet, QStringList* titles, const RowVisitor& visit, QString* error)
{
    QStringList names;
    bool haveTitles = false;
    const bool ok = reader.forEachRow(
        sheet,
        [&](int sheetRow, const Row& cells) {
            if (!haveTitles) {
                haveTitles = true;
                for (int c = 0; c < cells.size(); ++c) {
                    const QString t = cells[c].text.trimmed();
                    names << (t.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : t);
                }
                // Trailing columns without a title hold nothing a record can name.
                while (!names.isEmpty() && names.last() == QStringLiteral("F%1").arg(names.size()))
                    names.removeLast();
                if (titles)
                    *titles = names;
                return true;
            }
            Row record = cells;
            record.resize(names.size());
            return visit(sheetRow, record);
        },
        error);
    if (titles && !haveTitles)
        titles->clear();
    return ok;
}

QString columnName(int index)
{
    QString name;
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

int columnOf(const QString& reference)
{
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        const QChar u = c.toUpper();
        if (u < QLatin1Char('A') || u > QLatin1Char('Z'))
            break;
        column = column * 26 + (u.unicode() - u'A' + 1);
        ++letters;
    }
    return letters == 0 ? -1 : column - 1;
}

QDateTime fromSerial(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return {};
    double days = std::floor(serial);
    const qint64 seconds = std::llround((serial - days) * 86400.0);
    QDate base;
    if (date1904)
        base = QDate(1904, 1, 1);
    else if (serial < 1 || serial >= 61)
        base = QDate(1899, 12, 30);
    else
        base = QDate(1899, 12, 31); // before the day that never was, Excel counts from 1 January 1900 = 1
    QDateTime out(base.addDays(qint64(days)), QTime(0, 0));
    return out.addSecs(seconds);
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
