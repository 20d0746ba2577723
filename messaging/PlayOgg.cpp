/*
 * Plays one Ogg Vorbis recording in a small window with a level picture and a position bar. play()
 * opens the file named in sharedFile(), tries to get a sound output and starts a timer; each
 * tick() then reads a slice, sends it to the output if there is one, and updates picture and bar.
 * Playing ends in reachedEnd() when no more sound comes, or in stopPlaying() on the button, on
 * closing and in the destructor. The file name is shared by all windows and must be set before
 * play() is called.
 */
#include "messaging/PlayOgg.h"

#include "messaging/AudioDevices.h"
#include "messaging/logic/CallRecording.h"
#include "platform/logic/Clock.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

QPointer<TFPlayOgg> FPlayOgg;

namespace {
QString& sharedFile()
{
    static QString file;
    return file;
}
constexpr int kTickMs = 50;
} // namespace

/** The level picture: 32 aqua lines from the bottom, line i at x = 2·i, as high as level value i. */
class TFPlayOgg::Levels : public QWidget
{
public:
    explicit Levels(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("imgLevel"));
        setFixedSize(70, 44);
    }
    void setValues(const std::array<float, 32>& values)
    {
        m_values = values;
        update();
    }
    const std::array<float, 32>& values() const { return m_values; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(QColor(Qt::cyan));
        for (int i = 0; i < 32; ++i)
            p.drawLine(2 * i, height() - 1, 2 * i, height() - 1 - qRound(m_values[size_t(i)]));
    }

private:
    std::array<float, 32> m_values {};
};

TFPlayOgg::TFPlayOgg(QWidget* owner)
    : FormBase(owner)
{
    setObjectName(QStringLiteral("TFPlayOgg"));
    setWindowTitle(QStringLiteral("播放录音"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setAutoFillBackground(true);
    QPalette sky = palette();
    sky.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0)); // sky blue
    setPalette(sky);

    lblTotal = new QLabel(totalText(0), this);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    m_levels = new Levels(this);
    BB_Play = new QPushButton(QStringLiteral("播放"), this);
    BB_Play->setObjectName(QStringLiteral("BB_Play"));
    BB_Pause = new QPushButton(QStringLiteral("暂停"), this);
    BB_Pause->setObjectName(QStringLiteral("BB_Pause"));
    BB_Stop = new QPushButton(QStringLiteral("停止"), this);
    BB_Stop->setObjectName(QStringLiteral("BB_Stop"));
    BB_Close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    BB_Close->setObjectName(QStringLiteral("BB_Close"));
    sbPosition = new QScrollBar(Qt::Horizontal, this);
    sbPosition->setObjectName(QStringLiteral("sbPosition"));
    sbPosition->setRange(0, 100);
    sbPosition->setEnabled(false);

    auto* top = new QHBoxLayout;
    top->addWidget(lblTotal);
    top->addStretch();
    top->addWidget(m_levels);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {BB_Play, BB_Pause, BB_Stop, BB_Close})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sbPosition);
    layout->addLayout(buttons);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("tmrLevel"));
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &TFPlayOgg::tick);
    connect(BB_Play, &QPushButton::clicked, this, [this] { play(); });
    connect(BB_Pause, &QPushButton::clicked, this, &TFPlayOgg::pauseOrResume);
    connect(BB_Stop, &QPushButton::clicked, this, &TFPlayOgg::stopPlaying);
    connect(BB_Close, &QPushButton::clicked, this, [this] { setModalResult(mrCancel); });
    connect(sbPosition, &QScrollBar::valueChanged, this, &TFPlayOgg::positionMoved);
    FPlayOgg = this;
}

TFPlayOgg::~TFPlayOgg()
{
    // The child widgets still exist here, because QObject deletes them only after this body, so
    // stopPlaying() can still set the buttons.
    stopPlaying();
}

void TFPlayOgg::setFileName(const QString& sFileName)
{
    sharedFile() = sFileName;
}

QString TFPlayOgg::fileName()
{
    return sharedFile();
}

// 185 seconds give 3 minutes and a remainder of 5, which is padded to 05.
QString TFPlayOgg::totalText(int seconds)
{
    return QStringLiteral("录音总时长：%1分%2秒").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// A call while playing, paused or not, changes nothing and returns true. If the file cannot be
// opened, the buttons stay as they were.
bool TFPlayOgg::play()
{
    if (m_playing)
        return true;
    QString error;
    if (!m_reader.open(fileName(), &error)) {
        Msg::warning(QStringLiteral("录音文件无效！"));
        return false;
    }
    BB_Play->setEnabled(false);
    m_sink = AudioDevices::makeSink(m_reader.info().sampleRate, m_reader.info().channels);
    m_sinkDevice = m_sink ? m_sink->start() : nullptr;
    // An output that did not start is dropped, so that tick() goes by the clock and not by the
    // free space of its buffer.
    if (!m_sinkDevice)
        m_sink.reset();
    lblTotal->setText(totalText(int(m_reader.info().seconds)));
    sbPosition->setEnabled(true);
    m_playing = true;
    m_paused = false;
    BB_Pause->setText(QStringLiteral("暂停"));
    m_timer->start();
    return true;
}

void TFPlayOgg::tick()
{
    if (!m_playing || m_paused)
        return;
    const OggInfo info = m_reader.info();
    // A tick's worth of sound; without a device it is read at the pace of the clock and not heard.
    qsizetype frames = qsizetype(double(info.sampleRate) * kTickMs / 1000.0 / Clock::timeScale());
    // With an output up to two ticks' worth is read, so its buffer can fill ahead of a late tick,
    // but no more than fits. At 44100 Hz, stereo and time scale 1 a tick is 2205 frames and the
    // limit 4410; 8000 free bytes at 4 bytes a frame cut that to 2000.
    if (m_sink)
        frames = qMin<qsizetype>(frames * 2, m_sink->bytesFree() / (2 * info.channels));
    if (frames <= 0)
        return;
    QVector<qint16> pcm(frames * info.channels);
    const qsizetype got = m_reader.read(pcm.data(), frames);
    if (got <= 0) {
        reachedEnd();
        return;
    }
    if (m_sinkDevice)
        m_sinkDevice->write(reinterpret_cast<const char*>(pcm.constData()), got * info.channels * 2);
    m_levels->setValues(levelBands(pcm.constData(), got, info.channels));
    if (info.seconds > 0) {
        // setValue() emits valueChanged, which calls positionMoved() at once; the flag keeps that
        // from seeking back to the rounded percentage.
        m_movingBar = true;
        sbPosition->setValue(int(100 * m_reader.position() / info.seconds));
        m_movingBar = false;
    }
}

// The reader is closed as well, so the next play() opens the file again and starts at its
// beginning.
void TFPlayOgg::reachedEnd()
{
    m_playing = false;
    m_timer->stop();
    BB_Play->setEnabled(true);
    sbPosition->setEnabled(false);
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
    m_sinkDevice = nullptr;
    m_reader.close();
}

// Seeks only for the user's own moves: 25 percent of a 200 second recording gives 50 seconds.
void TFPlayOgg::positionMoved(int percent)
{
    if (m_movingBar || !m_playing)
        return;
    m_reader.seek(m_reader.info().seconds * percent / 100.0);
}

void TFPlayOgg::pauseOrResume()
{
    if (!m_playing)
        return;
    m_paused = !m_paused;
    // Without an output the pause still holds, since tick() reads nothing while m_paused is set.
    if (m_sink) {
        if (m_paused)
            m_sink->suspend();
        else
            m_sink->resume();
    }
    BB_Pause->setText(m_paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
}

// May be called when nothing plays, as canClose() and the destructor do.
void TFPlayOgg::stopPlaying()
{
    if (m_sink) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_sink->stop();
        QApplication::restoreOverrideCursor();
    }
    m_sink.reset();
    m_sinkDevice = nullptr;
    m_timer->stop();
    m_playing = false;
    m_paused = false;
    m_reader.close();
    BB_Play->setEnabled(true);
    BB_Pause->setText(QStringLiteral("暂停"));
    sbPosition->setEnabled(false);
}

bool TFPlayOgg::canClose()
{
    stopPlaying();
    return true;
}
