#pragma once

#include "messaging/logic/PhoneLine.h"
#include "messaging/logic/PhoneProtocol.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>

class OnlinePhones;

/**
 * Puts one calendar entry into the calendar of a phone (transfer 3): the handshake, the entry in pieces of 1024
 * characters, each answered "OK", and the closing line answered "bye". Runs without blocking; finished() comes
 * exactly once, also after cancel().
 */
class ReminderUpload : public QObject
{
    Q_OBJECT
public:
    explicit ReminderUpload(const OnlinePhones& phones, QObject* parent = nullptr);
    ~ReminderUpload() override;

    void setTimeouts(int connectMs, int readMs);
    /// Starts the upload to the phone of that name (or chooser label).
    void start(const QString& phone, const PhoneProtocol::ReminderEntry& entry);
    /// Ends a running upload at once; finished(false, "已取消上传。") follows.
    void cancel();
    bool isRunning() const { return m_step != Step::Idle; }

    /// Pieces the phone took (answered "OK" or "bye") in the last upload, out of how many.
    int piecesTaken() const { return m_taken; }
    int pieceCount() const { return int(m_pieces.size()); }

signals:
    /// The result; on failure the error text the caller shows after "上传到手机出错：".
    void finished(bool ok, const QString& error);
    void logged(const QString& text);

private:
    enum class Step { Idle, Connecting, Handshake, Pieces };

    void onOpened();
    void onLine(const QString& line);
    void onFailed(PhoneLine::Failure failure, const QString& error);
    void sendPiece();
    void finish(bool ok, const QString& error);

    const OnlinePhones& m_phones;
    PhoneLine* m_line = nullptr;
    Step m_step = Step::Idle;
    QString m_phone;
    QStringList m_pieces;
    int m_next = 0; // index of the piece in hand; m_pieces.size() is the closing line
    int m_taken = 0;
};

/** The description of a calendar entry built from a contact record and its customer. */
namespace ContactSummary {

struct Summary
{
    QString text;
    bool customerFound = false; // false: the text holds only the record's lines
};

/// "上次交流日期：" … with the customer's directory, name and the fields that are not empty, one per line.
Summary getContactSummary(const QSqlDatabase& db, const QDateTime& recTime, const QString& recSubject,
    const QString& recContent, int customId, QString* error = nullptr);

} // namespace ContactSummary
