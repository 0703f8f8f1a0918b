#pragma once
// The player window's playback engine: one movie file, optionally with a separate sound file that the
// engine keeps in step with the picture, played at a signed rate (negative: backward), with exact seeks,
// a periodic time observer and the end of playback. The window depends only on this face; the engine
// behind it is libmpv (MpvMoviePlayer), and the window's tests put a scripted engine in its place.
//
// Contract (every call and every signal on the main thread):
//  - open() loads the movie paused at its first frame and answers at once with the probe of the file:
//    an error when it holds nothing playable. A failure found later while loading or decoding arrives
//    through failed().
//  - addSound() attaches a separate sound file to the open movie; it then plays in place of the movie's
//    own sound, at the movie's rate and position, through every rate change and seek. A file that cannot
//    be read is ignored (the movie's own sound stays) and false is returned.
//  - setRate(r): 0 pauses; otherwise plays at |r| in the direction of r's sign from the current position.
//    rate() answers the rate in force, 0 while paused and after the end.
//  - seek(t, before, after, done): moves to t, landing no more than `before` seconds before or `after`
//    seconds after it. done(finished) runs once on the main thread: true when the picture at the target
//    is shown, false when a later seek or a close superseded it. Never inline.
//  - reachedEnd() is sent when playback runs out: forward past the last frame or backward to the first.
//    The engine is then paused (rate() 0) at that end.
//  - endedEarly(at, stated) comes first when forward playback ran out of pictures well before the length
//    the file states (a recording cut short): duration() answers `at`, the real end, from then on.
//  - timeJumped() after every seek that completed (the time moved without playing).
//  - The periodic observer runs every `interval` seconds of wall time while playing, and once after each
//    seek and rate change, until removed.
//  - setVolume(v) sets the level of the sound that plays (the movie's own or the separate file), 0 to 1,
//    as its amplitude (0.5 plays at -6 dB);
//    setMuted(true) silences it and keeps that level. Both hold across seeks, rate changes and the end,
//    and may be set before the movie is loaded; volume() and isMuted() answer what is in force.
//  - frameChanged() says a new picture is ready in currentFrame(), drawn letterboxed at the size the view
//    asked for with setOutputSize() (the video size until then).
#include "platform/core/Error.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>

namespace zv {

class MoviePlayer : public QObject {
    Q_OBJECT
public:
    ~MoviePlayer() override = default;

    virtual MaybeError open(const QString &moviePath) = 0;
    virtual bool addSound(const QString &soundPath) = 0;
    // True while a separate sound file plays with the movie.
    virtual bool hasSeparateSound() const = 0;

    virtual void setRate(double rate) = 0;
    virtual double rate() const = 0;
    // Seconds; NaN while unknown (no movie).
    virtual double currentTime() const = 0;
    virtual double duration() const = 0;
    // The size the picture is shown at (the stream's size with its aspect and rotation); empty when the
    // movie has no picture.
    virtual QSize videoSize() const = 0;

    virtual void setVolume(float volume) = 0;
    virtual float volume() const = 0;
    virtual void setMuted(bool muted) = 0;
    virtual bool isMuted() const = 0;

    virtual void seek(double seconds, double toleranceBefore, double toleranceAfter,
                      std::function<void(bool finished)> done) = 0;

    virtual void addPeriodicTimeObserver(double intervalSeconds, std::function<void()> observer) = 0;
    virtual void removeTimeObserver() = 0;

    virtual void setOutputSize(QSize pixels) = 0;
    // The latest picture (Format_RGB32); a null image before the first one.
    virtual QImage currentFrame() const = 0;

    // Stops playback and releases the file; the engine answers nothing any more afterwards.
    virtual void stop() = 0;

signals:
    void reachedEnd();
    void endedEarly(double atSeconds, double statedSeconds);
    void timeJumped();
    void failed(const zv::Error &error);
    void frameChanged();
};

} // namespace zv
