#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

/**
 * A list of numbers, one a line as typed or read from a text file, kept as the bytes of its lines in one block: the
 * 600,000 numbers of a large list take some ten megabytes. As a model it shows each line, and after them one empty
 * row where a new line is typed; editing that row appends a line.
 */
class NumberList : public QAbstractListModel
{
    Q_OBJECT
public:
    /// 8 MB: some 600,000 numbers, one a line.
    static constexpr qint64 kMaxBytes = qint64(8) << 20;
    /// Told the bytes read of the file's size; answering false stops the reading.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    /// Why a file was not read.
    enum class Refusal { None, Unreadable, TooLarge, NotText, Stopped };

    /** The lines of a file, read on any thread. */
    struct Lines
    {
        QByteArray data; // the lines' UTF-8 bytes, one after the other
        QVector<quint32> ends; // where each line ends in data
    };

    explicit NumberList(QObject* parent = nullptr);

    /// Reads the lines of a text file piece by piece (UTF-8 with or without a byte-order mark, else GB18030; any line
    /// ends; no last empty line); nothing, with why and the system's reason, when it cannot be read, is larger than
    /// kMaxBytes, is not text, or `progress` stopped it.
    static std::optional<Lines> readFile(
        const QString& path, Refusal* refusal, QString* reason = nullptr, const Progress& progress = {});

    /// Replaces the list.
    void setLines(Lines lines);
    /// Replaces the list with the lines of a text (any line ends; a last empty line is no line).
    void setText(const QString& text);
    /// The lines joined by "\n".
    QString text() const;

    int lineCount() const { return int(m_ends.size()); }
    QString line(int index) const;
    /// Every line, in order.
    QStringList lines() const;
    /// Whether no line holds more than blanks.
    bool isBlank() const;

    /// Inserts lines before `index` (lineCount() appends).
    void insertLines(int index, const QStringList& lines);
    /// Removes `count` lines from `index` on.
    void removeLines(int index, int count);
    /// Replaces one line; the row after the lines appends it.
    void setLine(int index, const QString& text);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    /// The lines changed (a line typed, lines pasted, removed or read).
    void linesChanged();

private:
    qsizetype startOf(int index) const { return index == 0 ? 0 : qsizetype(m_ends.at(index - 1)); }

    QByteArray m_data;
    QVector<quint32> m_ends;
};
