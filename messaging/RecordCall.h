#pragma once

#include "messaging/logic/CallRecording.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

/**
 * "录音": the call recorder. Docked in the customer card it records an incoming call into its own call record
 * (appendRecord); inside the dialing windows it records the window's call. Recording names its file after the
 * caller's number or the window's key and never writes over an earlier one; without a sound input it records
 * nothing and keeps no file name.
 */
class TFRecordCall : public QWidget
{
    Q_OBJECT
public:
    explicit TFRecordCall(QWidget* parent = nullptr);
    ~TFRecordCall() override;

    /// Appends the call record for an incoming call and keeps its id; false with the error shown.
    bool appendRecord(const QString& sCustomId, const QString& sPostCode, const QString& sTelNo,
        const QString& sMobileNo, const QString& sIncall, const QString& sFromTo);
    /// For the dialing windows: records into their call record, files named after `key`; the summary box is theirs.
    void setCallRecord(qint64 telRecordId, const QString& key);
    qint64 telRecordId() const { return m_telRecordId; }
    /// Whether creating the sound input failed, and why.
    bool audioError() const { return m_audioError; }
    QString audioErrorText() const { return m_audioErrorText; }

    /// "开始录音"; false when nothing records (no input, no folder, no record).
    bool startRecording();
    /// "停止"; the call record gets the file and the elapsed time.
    void stopRecording();
    void deleteRecording();
    void playRecording();
    bool isRecording() const { return m_recording; }
    /// Samples written so far in the running recording (at 11025 Hz).
    qint64 recordedFrames() const { return m_recording_.frames(); }
    /// Adds a typed summary that is not yet among the box's items to them and to the pick list, and saves the list.
    static void rememberSummary(QComboBox* box, const QString& file);
    /// The file of the last recording under "Record" (empty when none was written).
    QString recordedFile() const { return m_file; }

    QLabel* lblTime = nullptr;
    QPushButton* BB_RecStart = nullptr;
    QPushButton* BB_RecStop = nullptr;
    QPushButton* BB_RecPlay = nullptr;
    QPushButton* BB_RecDelete = nullptr;
    QPushButton* btnSubject = nullptr;
    QComboBox* cbbSubject = nullptr;
    QProgressBar* pbLevel = nullptr;

signals:
    /// A line for the dialing windows' status pane.
    void message(const QString& text);
    void recordingChanged(bool recording);
    /// The recording's start, end or deletion was written to the call record.
    void callRecordWritten(qint64 telRecordId);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tick();
    void editSubjects();
    void setArea(bool recording);
    void writeSummary();
    QString applicationPath() const;

    CallRecording m_recording_;
    QTimer* m_timer = nullptr;
    QDateTime m_started;
    qint64 m_telRecordId = -1;
    QString m_key;
    QString m_incall;
    QString m_file;
    bool m_ownRecord = true; // the panel's own call record and summary (not a dialing window's)
    bool m_audioError = false;
    QString m_audioErrorText;
    bool m_recording = false;
    bool m_summaryChanged = false;
};

extern QPointer<TFRecordCall> FRecordCall;
