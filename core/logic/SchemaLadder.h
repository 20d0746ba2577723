#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

class FileSchema;

/**
 * Brings the application folder's database to the current schema at start: the early steps, the
 * one-off column changes tracked by their marks, the version ladder up to "4.1", the customer search
 * columns, the tables and columns added to the shipped schema since, and its indexes. Every step runs in one
 * transaction and shows its own message when it fails; a failed step leaves the file as it found it and runs again at
 * the next start.
 */
class SchemaLadder
{
public:
    SchemaLadder(const QSqlDatabase& db, const QString& applicationPath);

    /// Told what a long step does and how far it got (rows done of rows in all; 0 of 0 while unknown).
    using Progress = std::function<void(const QString& text, qint64 done, qint64 total)>;
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    /// Reads the version and writes nothing. False when this program does not know the version (a newer one,
    /// junk, no version row): the message is shown and the later calls change nothing.
    bool checkVersion();
    /// 3.0 → 3.1 → 3.2.
    void runEarlySteps();
    /// The deny-flag, quantity, discount and call-record column changes.
    void runColumnChanges();
    /// The ladder from the version found up to "4.1"; at "4.1" the search columns and the indexes.
    void runLadder();

    /// Parses the shipped schema's statements, once for the process, on any thread: the start does it beside the
    /// login, so that the ladder finds them ready.
    static void readShippedSchema();
    /// Every version a step starts from or reaches, "3.0" to "4.1".
    static const QStringList& knownVersions();
    /// The index statements of the shipped schema, each as CREATE INDEX IF NOT EXISTS.
    static QStringList indexStatements();

    /// A column's new declaration; `convert` is the expression that reads the old value (the column itself when empty).
    struct ColumnChange
    {
        QString column;
        QString declaration;
        QString convert;
    };
    /// Gives columns of a table new declarations. Nothing happens when they have them already; otherwise
    /// the table is made anew with every row, its indexes and its auto-number counter (the caller holds
    /// the transaction). False with the error text when the table or a column is missing or a statement fails.
    static bool alterColumns(
        const QSqlDatabase& db, const QString& table, const QList<ColumnChange>& changes, QString* error);

private:
    enum class Report { ErrorWithText, ErrorAlone, InfoAlone, Silent };
    struct Failure
    {
        QString message; // the step's own text
        QString error; // the database's text
        Report report = Report::ErrorWithText;
    };
    using Work = std::function<bool(Failure&)>;

    QString readVersion() const;
    QString readMark(const char* column) const;
    /// Runs `work` in one transaction; on failure rolls back and shows what `work` left in the failure.
    bool inTransaction(const Failure& onFailure, const Work& work);
    bool exec(const QString& sql, Failure& failure, const QVariantList& values = {});
    bool execAll(const QStringList& statements, Failure& failure);
    bool setVersion(const QString& version, Failure& failure);
    /// A step of statements only: run them, write the target version.
    bool runStatementsStep(const QString& target, const QString& message, const QStringList& statements,
        Report report = Report::ErrorWithText);
    void deleteAppFile(const QString& name) const;
    void report(const QString& text, qint64 done = 0, qint64 total = 0) const;
    /// Starts the upgrade message of a step from its start version.
    void reportStep(const QString& from, const QString& to);
    /// How far the rows of the step's data move got (told every thousand rows).
    void reportRows(qint64 done, qint64 total) const;
    /// Creates an index of the shipped schema now, for a step that looks rows up by it.
    bool ensureIndex(const QString& name, Failure& failure);

    bool step30to31();
    bool step31to32();
    void changeDenyFlags();
    void changeQuantities();
    void changeDiscountColumn();
    void changeCallRecords();

    bool step32to33();
    bool step33to34();
    bool step34to35();
    bool step35to36();
    bool step36to37();
    bool step37to38();
    bool step38to39();
    bool step39to40();
    bool step40to41();

    void importOldCalendar();
    bool fillCostAndProfit(Failure& failure);
    bool fillGoodsInitials(Failure& failure);
    bool moveSaleReceipts(Failure& failure);
    bool renameCardKind(Failure& failure);
    bool carryOverBalances(Failure& failure);
    bool carryOverDeductions(Failure& failure);
    bool movePurchasePayments(Failure& failure);

    void fillSearchInitials();
    /// Tables and columns of the shipped schema that a 4.1 file lacks (added since) are created; true when there
    /// were any (the file's schema has changed).
    bool completeSchema(const FileSchema& file);
    void createIndexes(const FileSchema& file);

    QSqlDatabase m_db;
    QString m_applicationPath;
    QString m_denyFlagsMark; // UserDefField3 as read before the early steps
    bool m_usable = false;
    Progress m_progress;
    QString m_stepText;
};
