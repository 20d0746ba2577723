#pragma once

#include "messaging/SoundCard.h"
#include "messaging/logic/OggVorbis.h"
#include "platform/FormBase.h"

#include <QPointer>

#include <array>
#include <memory>

class QIODevice;
class QLabel;
class QPushButton;
class QScrollBar;
class QTimer;

/**
 * "播放录音": plays a recording (Ogg Vorbis) with its total time, a level picture and a position bar. Without a
 * sound card the file is still read at its own pace, so the window behaves the same, only silent.
 */
class TFPlayOgg : public FormBase
{
    Q_OBJECT
public:
    explicit TFPlayOgg(QWidget* owner = nullptr);
    ~TFPlayOgg() override;

    /// The file to play (one file for every playback window).
    static void setFileName(const QString& sFileName);
    static QString fileName();

    /// "播放": false when the file is no valid Ogg Vorbis file ("录音文件无效！").
    bool play();
    void pauseOrResume();
    void stopPlaying();
    bool isPlaying() const { return m_playing; }
    bool isPaused() const { return m_paused; }
    /// The total time as the label shows it: "3分05秒".
    static QString totalText(int seconds);

    QPushButton* BB_Play = nullptr;
    QPushButton* BB_Pause = nullptr;
    QPushButton* BB_Stop = nullptr;
    QPushButton* BB_Close = nullptr;
    QLabel* lblTotal = nullptr;
    QScrollBar* sbPosition = nullptr;

protected:
    bool canClose() override;

private:
    class Levels;
    void tick();
    void reachedEnd();
    void positionMoved(int percent);

    OggReader m_reader;
    std::unique_ptr<SoundCard::Output> m_sink;
    QIODevice* m_sinkDevice = nullptr;
    QTimer* m_timer = nullptr;
    Levels* m_levels = nullptr;
    bool m_playing = false;
    bool m_paused = false;
    bool m_movingBar = false;
};

extern QPointer<TFPlayOgg> FPlayOgg;
