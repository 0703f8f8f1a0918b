#include "player/playback/MpvMoviePlayer.h"

#include "platform/media/MediaInfo.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <clocale>

namespace zv {

namespace {

// mpv keeps no user state of its own here: no configuration files, no keys, no on-screen controls, no
// window of its own. The picture goes to the render API; the file stays open at its end (so the last
// frame stays shown and a seek restarts it), and every seek is exact.
const char *const kOptions[][2] = {
    {"config", "no"},       {"terminal", "no"},         {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"}, {"osc", "no"},          {"load-scripts", "no"},
    {"ytdl", "no"},         {"vo", "libmpv"},            {"idle", "yes"},
    {"keep-open", "yes"},   {"hr-seek", "yes"},          {"pause", "yes"},
    {"audio-display", "no"}, {"audio-file-auto", "no"},  {"sub-auto", "no"},
    {"resume-playback", "no"}, {"save-position-on-quit", "no"},
};

// An end of the pictures this much before the stated length is a file cut short, not a rounding of the
// last frame's time.
constexpr double kEarlyEnd = 0.5;

Error mpvError(int status, const QString &what)
{
    return Error(QStringLiteral("mpv"), status, what + QStringLiteral(": ") + QString::fromUtf8(mpv_error_string(status)));
}

} // namespace

MpvMoviePlayer::MpvMoviePlayer(QList<QPair<QString, QString>> extraOptions)
{
    // libmpv refuses to start unless numbers are read and written the C way.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv) {
        logFailure("mpv_create", 0);
        return;
    }
    for (const auto &option : kOptions)
        mpv_set_option_string(m_mpv, option[0], option[1]);
    for (const auto &[name, value] : extraOptions)
        mpv_set_option_string(m_mpv, name.toUtf8().constData(), value.toUtf8().constData());
    if (int status = mpv_initialize(m_mpv); status < 0) {
        logFailure("mpv_initialize", status, QString::fromUtf8(mpv_error_string(status)));
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (int status = mpv_render_context_create(&m_render, m_mpv, params); status < 0) {
        logFailure("mpv_render_context_create", status, QString::fromUtf8(mpv_error_string(status)));
        m_render = nullptr;
    }
    mpv_observe_property(m_mpv, 0, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, 0, "duration", MPV_FORMAT_DOUBLE);

    // Both callbacks come on mpv's threads: they only post to the main thread. A call posted to this
    // object after it is gone is dropped by Qt.
    mpv_set_wakeup_callback(
        m_mpv,
        [](void *data) {
            QMetaObject::invokeMethod(static_cast<MpvMoviePlayer *>(data), &MpvMoviePlayer::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
    if (m_render)
        mpv_render_context_set_update_callback(
            m_render,
            [](void *data) {
                QMetaObject::invokeMethod(static_cast<MpvMoviePlayer *>(data), &MpvMoviePlayer::renderUpdate,
                                          Qt::QueuedConnection);
            },
            this);

    m_observerTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_observerTimer, &QTimer::timeout, this, &MpvMoviePlayer::fireObserver);
}

MpvMoviePlayer::~MpvMoviePlayer()
{
    stop();
}

void MpvMoviePlayer::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_observerTimer.stop();
    m_observer = nullptr;
    m_rate = 0;
    finishSeeks(false);
    // The render context goes first: mpv's video output waits for it.
    if (m_render) {
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
        mpv_render_context_free(m_render);
        m_render = nullptr;
    }
    if (m_mpv) {
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
    }
}

MaybeError MpvMoviePlayer::open(const QString &moviePath)
{
    if (!m_mpv)
        return Error(QStringLiteral("mpv"), 0, QStringLiteral("The playback engine could not start."));
    Error probeError;
    const auto info = probeMedia(moviePath, &probeError);
    if (!info)
        return probeError;
    if (!info->video() && !info->sound())
        return Error(QStringLiteral("mpv"), 0, QStringLiteral("The file holds no picture and no sound."));
    if (const StreamInfo *video = info->video())
        m_videoSize = video->size;
    m_duration = info->duration;
    m_outputSize = m_videoSize;

    const QByteArray path = QFileInfo(moviePath).absoluteFilePath().toUtf8();
    const char *command[] = {"loadfile", path.constData(), nullptr};
    if (int status = mpv_command(m_mpv, command); status < 0)
        return mpvError(status, QStringLiteral("loadfile"));
    return std::nullopt;
}

bool MpvMoviePlayer::addSound(const QString &soundPath)
{
    if (!m_mpv || soundPath.isEmpty())
        return false;
    const auto info = probeMedia(soundPath);
    if (!info || !info->sound())
        return false;
    m_soundPath = QFileInfo(soundPath).absoluteFilePath();
    m_soundAdded = true;
    if (m_loaded)
        issueSound();
    return true;
}

void MpvMoviePlayer::issueSound()
{
    const QByteArray path = m_soundPath.toUtf8();
    const char *command[] = {"audio-add", path.constData(), "select", nullptr};
    if (int status = mpv_command(m_mpv, command); status < 0) {
        logFailure("audio-add", status, QString::fromUtf8(mpv_error_string(status)));
        m_soundAdded = false;
    }
}

void MpvMoviePlayer::setFlag(const char *name, bool value)
{
    int flag = value ? 1 : 0;
    mpv_set_property(m_mpv, name, MPV_FORMAT_FLAG, &flag);
}

void MpvMoviePlayer::setDouble(const char *name, double value)
{
    mpv_set_property(m_mpv, name, MPV_FORMAT_DOUBLE, &value);
}

void MpvMoviePlayer::setRate(double rate)
{
    if (!m_mpv)
        return;
    if (!std::isfinite(rate))
        rate = 0;
    const bool wasPlaying = m_rate != 0;
    m_rate = rate;
    if (rate == 0) {
        setFlag("pause", true);
    } else {
        const bool backward = rate < 0;
        if (backward != m_backward) {
            m_backward = backward;
            // mpv 0.35 calls the option "play-dir"; a new direction takes effect at the next seek, so
            // the engine seeks where it stands (or where a pending seek goes) right away.
            mpv_set_property_string(m_mpv, "play-dir", backward ? "backward" : "forward");
            if (m_loaded) {
                const double at = !m_seeks.empty() ? m_seeks.back().seconds : currentTime();
                if (std::isfinite(at)) {
                    // Never below 0: mpv takes a negative absolute time from the end of the file.
                    const QByteArray target = QByteArray::number(std::max(0.0, at), 'f', 6);
                    const char *command[] = {"seek", target.constData(), "absolute+exact", nullptr};
                    mpv_command(m_mpv, command);
                }
            }
        }
        setDouble("speed", std::fabs(rate));
        setFlag("pause", false);
    }
    updateObserverTimer();
    if (wasPlaying || rate != 0)
        QMetaObject::invokeMethod(this, &MpvMoviePlayer::fireObserver, Qt::QueuedConnection);
}

void MpvMoviePlayer::setVolume(float volume)
{
    if (!m_mpv)
        return;
    // mpv's "volume" is a percentage on a cubic scale (the gain is (volume / 100)^3, so 50 % plays at
    // -18 dB); the level here is the amplitude itself, so mpv gets its cube root. One core plays
    // whichever sound track is selected, the separate file too.
    const double level = std::isfinite(volume) ? std::clamp(double(volume), 0.0, 1.0) : 0.0;
    setDouble("volume", std::cbrt(level) * 100);
}

float MpvMoviePlayer::volume() const
{
    double percent = 0;
    if (!m_mpv || mpv_get_property(m_mpv, "volume", MPV_FORMAT_DOUBLE, &percent) < 0)
        return 0;
    return float(std::pow(percent / 100, 3));
}

void MpvMoviePlayer::setMuted(bool muted)
{
    if (m_mpv)
        setFlag("mute", muted);
}

bool MpvMoviePlayer::isMuted() const
{
    int muted = 0;
    return m_mpv && mpv_get_property(m_mpv, "mute", MPV_FORMAT_FLAG, &muted) >= 0 && muted;
}

double MpvMoviePlayer::currentTime() const
{
    double seconds = std::nan("");
    if (!m_mpv || !m_loaded || mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0)
        return std::nan("");
    // Played backward to the start with sound, mpv stops a few hundredths of a second before 0.
    return std::max(0.0, seconds);
}

double MpvMoviePlayer::soundTime() const
{
    double seconds = std::nan("");
    if (!m_mpv || mpv_get_property(m_mpv, "audio-pts", MPV_FORMAT_DOUBLE, &seconds) < 0)
        return std::nan("");
    return seconds;
}

bool MpvMoviePlayer::separateSoundPlaying() const
{
    int external = 0;
    if (!m_mpv || mpv_get_property(m_mpv, "current-tracks/audio/external", MPV_FORMAT_FLAG, &external) < 0)
        return false;
    return external != 0;
}

void MpvMoviePlayer::seek(double seconds, double toleranceBefore, double toleranceAfter,
                          std::function<void(bool finished)> done)
{
    PendingSeek seek;
    seek.id = m_nextSeekId++;
    seek.seconds = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    // mpv seeks either to the keyframe before the target or exactly; any tolerance a frame or two wide
    // asks for the exact picture.
    seek.exact = toleranceBefore < 0.5 || toleranceAfter < 0.5;
    seek.done = std::move(done);
    if (!m_mpv) {
        if (seek.done)
            QMetaObject::invokeMethod(this, [d = std::move(seek.done)] { d(false); }, Qt::QueuedConnection);
        return;
    }
    // A newer seek supersedes those mpv has not finished yet.
    finishSeeks(false);
    m_seeks.push_back(std::move(seek));
    if (m_loaded)
        issueSeek(m_seeks.back());
}

void MpvMoviePlayer::issueSeek(PendingSeek &seek)
{
    const QByteArray target = QByteArray::number(seek.seconds, 'f', 6);
    const char *command[] = {"seek", target.constData(), seek.exact ? "absolute+exact" : "absolute+keyframes",
                             nullptr};
    seek.issued = true;
    if (int status = mpv_command_async(m_mpv, seek.id, command); status < 0) {
        logFailure("seek", status, QString::fromUtf8(mpv_error_string(status)));
        finishSeeks(false);
    }
}

void MpvMoviePlayer::finishSeeks(bool restartSeen)
{
    while (!m_seeks.empty()) {
        PendingSeek &front = m_seeks.front();
        if (restartSeen && !front.replied)
            return;
        const bool finished = restartSeen;
        if (front.done)
            QMetaObject::invokeMethod(
                this, [d = std::move(front.done), finished] { d(finished); }, Qt::QueuedConnection);
        m_seeks.pop_front();
        if (restartSeen) {
            QMetaObject::invokeMethod(this, &MpvMoviePlayer::fireObserver, Qt::QueuedConnection);
            emit timeJumped();
            return;
        }
    }
}

void MpvMoviePlayer::addPeriodicTimeObserver(double intervalSeconds, std::function<void()> observer)
{
    m_observer = std::move(observer);
    m_observerTimer.setInterval(std::max(1, int(std::lround(intervalSeconds * 1000))));
    updateObserverTimer();
}

void MpvMoviePlayer::removeTimeObserver()
{
    m_observer = nullptr;
    m_observerTimer.stop();
}

void MpvMoviePlayer::updateObserverTimer()
{
    if (m_observer && m_rate != 0 && !m_stopped) {
        if (!m_observerTimer.isActive())
            m_observerTimer.start();
    } else {
        m_observerTimer.stop();
    }
}

void MpvMoviePlayer::fireObserver()
{
    if (m_observer && !m_stopped)
        m_observer();
}

void MpvMoviePlayer::setOutputSize(QSize pixels)
{
    if (pixels == m_outputSize || pixels.isEmpty())
        return;
    m_outputSize = pixels;
    if (m_render)
        renderUpdate();
}

void MpvMoviePlayer::renderUpdate()
{
    if (!m_render)
        return;
    const std::uint64_t flags = mpv_render_context_update(m_render);
    const bool resized = !m_frame.isNull() && m_frame.size() != m_outputSize;
    if (!(flags & MPV_RENDER_UPDATE_FRAME) && !resized)
        return;
    if (m_outputSize.isEmpty() || !m_loaded)
        return;
    QImage frame(m_outputSize, QImage::Format_RGB32);
    int size[2] = {frame.width(), frame.height()};
    size_t stride = size_t(frame.bytesPerLine());
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, frame.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (int status = mpv_render_context_render(m_render, params); status < 0) {
        logFailure("mpv_render_context_render", status, QString::fromUtf8(mpv_error_string(status)));
        return;
    }
    // The fourth byte of "bgr0" is undefined; RGB32 wants it opaque.
    for (int y = 0; y < frame.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            line[x] |= 0xff000000u;
    }
    m_frame = std::move(frame);
    emit frameChanged();
}

void MpvMoviePlayer::drainEvents()
{
    while (m_mpv) {
        mpv_event *event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*event);
    }
}

void MpvMoviePlayer::handleEvent(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_FILE_LOADED:
        m_loaded = true;
        if (m_soundAdded)
            issueSound();
        for (PendingSeek &seek : m_seeks)
            if (!seek.issued)
                issueSeek(seek);
        break;
    case MPV_EVENT_COMMAND_REPLY:
        for (PendingSeek &seek : m_seeks)
            if (seek.id == event.reply_userdata) {
                if (event.error < 0) {
                    // mpv refused the seek (for example at a file that failed to load).
                    finishSeeks(false);
                    break;
                }
                seek.replied = true;
            }
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        finishSeeks(true);
        break;
    case MPV_EVENT_END_FILE: {
        const auto *end = static_cast<const mpv_event_end_file *>(event.data);
        if (end && end->reason == MPV_END_FILE_REASON_ERROR) {
            m_loaded = false;
            m_rate = 0;
            updateObserverTimer();
            finishSeeks(false);
            emit failed(mpvError(end->error, QStringLiteral("The movie cannot be played")));
        }
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto *property = static_cast<const mpv_event_property *>(event.data);
        const QByteArray name(property->name);
        if (name == "eof-reached" && property->format == MPV_FORMAT_FLAG) {
            if (*static_cast<int *>(property->data) && m_rate != 0) {
                // mpv (keep-open) holds the last picture paused; playing on asks for a new start.
                const bool forward = m_rate > 0;
                m_rate = 0;
                setFlag("pause", true);
                updateObserverTimer();
                const double at = currentTime();
                if (forward && std::isfinite(at) && std::isfinite(m_duration) && at < m_duration - kEarlyEnd) {
                    // The file says it is longer than its pictures: from now on it is as long as they are.
                    const double stated = m_duration;
                    m_duration = at;
                    m_durationCut = true;
                    emit endedEarly(at, stated);
                }
                emit reachedEnd();
            }
        } else if (name == "duration" && property->format == MPV_FORMAT_DOUBLE) {
            const double seconds = *static_cast<double *>(property->data);
            if (std::isfinite(seconds) && seconds > 0 && !m_durationCut)
                m_duration = seconds;
        }
        break;
    }
    default:
        break;
    }
}

} // namespace zv
