#pragma once
// MoviePlayer on libmpv: one mpv core per movie, its picture drawn by mpv's software renderer into a
// QImage (no OpenGL; works on any Qt platform, Xvfb and offscreen included). mpv reads no user
// configuration and binds no keys; the separate sound file becomes an external audio track of the same
// core, so mpv's own A/V sync keeps it in step with the picture at every rate, both ways, and at seeks.
//
// Threads: mpv calls its wakeup and render-update callbacks on its own threads; both only post a call to
// this object on the main thread (dropped by Qt once the object is gone). Every mpv call is made on the
// main thread.
#include "player/playback/MoviePlayer.h"

#include <QList>
#include <QPair>
#include <QTimer>

#include <cmath>
#include <deque>

struct mpv_handle;
struct mpv_render_context;
struct mpv_event;

namespace zv {

class MpvMoviePlayer final : public MoviePlayer {
    Q_OBJECT
public:
    // extraOptions are set after the program's own (tests: {"ao", "null"}).
    explicit MpvMoviePlayer(QList<QPair<QString, QString>> extraOptions = {});
    ~MpvMoviePlayer() override;

    MaybeError open(const QString &moviePath) override;
    bool addSound(const QString &soundPath) override;
    bool hasSeparateSound() const override { return m_soundAdded; }
    void setRate(double rate) override;
    double rate() const override { return m_rate; }
    double currentTime() const override;
    double duration() const override { return m_duration; }
    QSize videoSize() const override { return m_videoSize; }
    void setVolume(float volume) override;
    // Read back from mpv's "volume" (0...100 on its cubic scale) and "mute" properties.
    float volume() const override;
    void setMuted(bool muted) override;
    bool isMuted() const override;
    void seek(double seconds, double toleranceBefore, double toleranceAfter,
              std::function<void(bool finished)> done) override;
    void addPeriodicTimeObserver(double intervalSeconds, std::function<void()> observer) override;
    void removeTimeObserver() override;
    void setOutputSize(QSize pixels) override;
    QImage currentFrame() const override { return m_frame; }
    void stop() override;

    // The position of the sound output in seconds (mpv's audio clock), NaN without sound: how far the
    // sound is from the picture.
    double soundTime() const;
    // True once the separate sound file is the track that plays.
    bool separateSoundPlaying() const;

private:
    struct PendingSeek {
        quint64 id = 0;
        double seconds = 0;
        bool exact = true;
        bool issued = false;   // the command was sent
        bool replied = false;  // mpv has taken it in; the next playback restart completes it
        std::function<void(bool)> done;
    };

    void drainEvents();
    void handleEvent(const mpv_event &event);
    void renderUpdate();
    void issueSeek(PendingSeek &seek);
    void finishSeeks(bool restartSeen);
    void issueSound();
    void fireObserver();
    void updateObserverTimer();
    void setFlag(const char *name, bool value);
    void setDouble(const char *name, double value);

    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    QString m_soundPath;
    bool m_loaded = false;
    bool m_soundAdded = false;
    bool m_stopped = false;
    bool m_backward = false;
    double m_rate = 0;
    double m_duration = std::nan("");
    bool m_durationCut = false; // the pictures ended before the stated length: m_duration is their end
    QSize m_videoSize;
    QSize m_outputSize;
    QImage m_frame;
    std::deque<PendingSeek> m_seeks;
    quint64 m_nextSeekId = 1;
    QTimer m_observerTimer;
    std::function<void()> m_observer;
};

} // namespace zv
