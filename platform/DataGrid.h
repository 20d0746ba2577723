#pragma once

#include "platform/logic/MoneyRule.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class PagedQueryModel;
class QSqlRecord;
class QPaintDevice;
class QPrinter;
class QTableView;
class FooterBar;
class QLabel;
class QLineEdit;

/**
 * The data grid of the list windows: a table over a model (a paged query model for database lists),
 * several selected rows, sorting by the column titles, footer rows (sums, counts, texts), the column
 * layout kept in the window's INI file, exports to xlsx, CSV, text and HTML, and a print preview.
 */
class DataGrid : public QWidget
{
    Q_OBJECT
public:
    enum class ExportFormat { Xlsx, Csv, Text, Html };
    enum class FooterKind { Sum, Count, Text };
    /// Colours of one cell; invalid colours keep the default.
    struct CellLook
    {
        QColor foreground;
        QColor background;
    };
    using CellLookFunction = std::function<CellLook(int row, int column, bool selected)>;

    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    QTableView* view() const { return m_view; }
    void setModel(QAbstractItemModel* model);
    QAbstractItemModel* model() const { return m_model; }
    /// The model when it is a paged query model, else null.
    PagedQueryModel* pagedModel() const;

    /// The column of a field (paged models) or of a title (other models); -1 when none.
    int columnOf(const QString& fieldOrTitle) const;
    QString columnKey(int column) const;
    QString columnTitle(int column) const;
    void setColumnHidden(const QString& fieldOrTitle, bool hidden);
    /// Visible columns in the order shown.
    QList<int> visibleColumns() const;

    /// The columns fit what they show: when the grid first shows rows, each visible column becomes as wide as its
    /// title, the texts of the rows on its first screen and its footer texts (ColumnFit); rows and sums that come
    /// later widen a column that would cut them. A width the user dragged, a window set or a saved layout gave stays.
    /// On unless turned off.
    void setFitsColumns(bool fits);
    bool fitsColumns() const { return m_fitsColumns; }
    /// False once the user, a window or a saved layout gave the column its width.
    bool isWidthFree(int column) const;
    /// Sets a column's width as a fit found it: a later fit may change it again.
    void setFittedWidth(int column, int width);
    /// The fit the grid makes when it shows, now, unless its columns were fitted to rows already.
    void fitColumnsToRows();
    /// The width the grid takes to show its visible columns at their widths without scrolling sideways.
    int wantedWidth() const;

    /// Footer rows under the grid; a cell shows a sum or count over all rows of the query, or a text. Sums are exact
    /// totals rounded once, halves away from zero, to the cell's decimals. Of a paged model they come with its row
    /// count, every sum in one statement per query (set the footers before the first query); of another model they
    /// are added from its rows, unless its owner hands them over with setFooterTotals.
    void setFooterRowCount(int rows);
    int footerRowCount() const { return m_footerRows; }
    void setFooter(
        const QString& fieldOrTitle, FooterKind kind, const QString& text = {}, int decimals = 2, int footerRow = 0);
    void clearFooters();
    /// The footer is worked out again when next shown or read (after the rows of a model changed without a reset).
    void refreshFooter();
    /// The totals of the sum cells, by field or title, all at once: for a model filled elsewhere (a worker that
    /// summed its rows exactly). They hold until the model is reset.
    void setFooterTotals(const FooterTotals& totals);
    QString footerText(int footerRow, int column) const;

    /// Says over the rows that they are being counted (a line of text), or that they no longer are: a window whose
    /// rows come from a worker stays answering meanwhile.
    void setCounting(bool counting, const QString& text = {});
    bool isCounting() const;

    /// Colours cells by their row's values (row colours of list windows).
    void setCellLook(CellLookFunction look);
    /// The colours a cell is drawn with (invalid: default).
    CellLook cellLook(int row, int column, bool selected) const;

    /// Selected rows in ascending order; the current row when none is selected.
    QList<int> selectedRows() const;
    QList<int> rowsToActOn() const;
    int currentRow() const;
    void setCurrentRow(int row);
    void selectAllRows();

    /// Shows a find box over the grid: Enter or "查找下一个(&N)" looks for its text from the row after the current one.
    void setFindBoxVisible(bool visible);
    QLineEdit* findBox() const { return m_findBox; }
    /// The first row after `from` (going round to the top) showing `text` in a visible column; -1 when none does.
    int findText(const QString& text, int from) const;
    /// Makes the next row showing `text` the current one; false (and a message) when no row shows it.
    bool findNext(const QString& text);

    /// Column order, widths, visibility, sort and row height under a section of an INI file.
    bool saveLayout(const QString& iniFile, const QString& section) const;
    bool restoreLayout(const QString& iniFile, const QString& section);
    /// Set when the user moved or resized a column since the last restore or reset.
    bool isLayoutChanged() const { return m_layoutChanged; }
    void setLayoutChanged(bool changed) { m_layoutChanged = changed; }

    /// What a caller may change in an export.
    struct ExportOptions
    {
        QList<int> columns; // the columns written, in order (empty: the visible ones)
        QStringList textColumns; // titles of columns written as text, digits and leading zeros kept (xlsx)
        QString progressText; // empty: the grid's own
        QString sheetName; // the sheet of an xlsx file; empty: "Sheet1"
        /// Changes a row's texts before they are written; `record` is the row's query record (empty for other
        /// models). Answers false to stop the export with `error`.
        std::function<bool(int row, const QSqlRecord& record, QStringList& cells, QString* error)> adjustRow;
    };
    /// The longest text a cell of a workbook holds; a longer one is cut and ends with cutMark().
    static constexpr int kMaxCellLength = 32767;
    static QString cutMark();
    /// A text cut to what a workbook cell holds, with the mark at its end; `cut` tells whether it was cut.
    static QString fitCell(const QString& text, bool* cut = nullptr);

    /// Writes every row (visible columns, then the footer rows) to a file, with a progress window that can cancel.
    bool exportTo(const QString& fileName, ExportFormat format, QString* error = nullptr);
    bool exportTo(const QString& fileName, ExportFormat format, const ExportOptions& options, QString* error = nullptr);
    /// Cells of the last export cut to what a workbook cell holds.
    int lastCutCount() const { return m_cuts; }
    /// The message after an export: "导出完成", and how many cells were cut.
    QString exportDoneText() const;
    /// The save dialog "导出文件" with these filters ("Excel文件(*.xlsx)|*.xlsx|..."), the export and "导出完成".
    /// Answers the file written, or empty.
    QString exportWithDialog(const QString& filter, const QString& proposedName = {});
    static ExportFormat formatForExtension(const QString& extension);

    /// The print preview of all rows under a heading; stopping the layout closes the preview unseen.
    void printPreview(const QString& heading);
    /// Where the printed heading stands (centred unless set).
    void setPrintHeadingAlignment(Qt::Alignment alignment) { m_headingAlignment = alignment; }
    /// The font of the printouts: one font for Chinese and digits, at the grid's size.
    QFont printFont() const;
    /// Lays every row out on the printer's pages under a heading (visible columns, then the footer rows), fetching
    /// the rows as it goes, with the progress window for long lists; false when the user stopped it. The columns
    /// are narrowed, with their font, to the page's width.
    bool print(QPrinter* printer, const QString& heading);
    /// The printed width of every visible column on a device: the grid's width, at least the title's.
    QList<qreal> printWidths(QPaintDevice* device) const;
    /// The rows as an HTML table under a heading (print and HTML export).
    QString toHtml(const QString& heading) const;

signals:
    void layoutEdited();
    /// The columns were fitted to rows or sums that came: a window may grow to show them.
    void columnsFitted();
    void rowDoubleClicked(int row);
    void currentRowChanged(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void columnResized(int column, int oldWidth, int newWidth);
    void rowsChanged();
    void queueFit();
    QString cellText(int row, int column) const;
    QString readError() const;
    bool forEachRow(const std::function<bool(int row, const QStringList& cells)>& visitor) const;
    bool forEachRecord(const QList<int>& columns,
        const std::function<bool(int row, const QSqlRecord& record, QStringList& cells)>& visitor) const;
    void markLayoutEdited();
    void modelWasReset();
    void registerSum(const QString& key) const;
    void computeFooter() const;
    void makeFirstRowCurrent();

    QTableView* m_view = nullptr;
    FooterBar* m_footer = nullptr;
    QPointer<QAbstractItemModel> m_model;
    struct FooterCell
    {
        FooterKind kind;
        QString text;
        int decimals;
        QString value;
    };
    mutable QHash<QPair<int, QString>, FooterCell> m_footerCells; // (footer row, column key)
    mutable bool m_footerStale = true;
    FooterTotals m_givenTotals; // by key in lower case
    int m_footerRows = 0;
    int m_cuts = 0;
    bool m_layoutChanged = false;
    Qt::Alignment m_headingAlignment = Qt::AlignHCenter;
    bool m_restoring = false;
    QLabel* m_counting = nullptr;
    QWidget* m_findBar = nullptr;
    QLineEdit* m_findBox = nullptr;
    CellLookFunction m_look;
    bool m_fitsColumns = true;
    bool m_fittedToRows = false;
    bool m_fitQueued = false;
    int m_fitting = 0;
    QSet<QString> m_givenWidths; // keys in lower case of the columns whose width was given
    QList<QMetaObject::Connection> m_fitConnections;
    QMetaObject::Connection m_readFailure;
    QMetaObject::Connection m_sortingShown;

    friend class FooterBar;
};
