/*
 * Keeps the engine's state in public fields that a test reads and sets directly, so no media or
 * clock is involved. Calls from the window are stored or appended to lists, and a seek leaves the
 * time alone until completeSeek or completeAllSeeks runs its stored callback. The end of the movie
 * is likewise played by hand through runToEnd, which emits the signal the window listens to.
 */
#pragma once
// A scripted engine for the window's rules: it records rates and seeks, moves only when told, and
// completes seeks when the test says so.
#include "player/playback/MoviePlayer.h"

#include <cmath>
#include <vector>

namespace zv::test {

class FakeMoviePlayer : public MoviePlayer {
public:
    // An entry stays in the list after completion, so tests can still count and inspect it; an
    // empty done marks it as no longer open.
    struct Seek {
        double seconds, before, after;
        std::function<void(bool)> done;
    };

    MaybeError open(const QString &path) override
    {
        openedPath = path;
        if (openError)
            return openError;
        return std::nullopt;
    }
    bool addSound(const QString &path) override
    {
        sound = path;
        return soundReadable;
    }
    bool hasSeparateSound() const override { return !sound.isEmpty() && soundReadable; }
    void setRate(double r) override
    {
        m_rate = r;
        rates.push_back(r);
    }
    double rate() const override { return m_rate; }
    double currentTime() const override { return time; }
    double duration() const override { return length; }
    QSize videoSize() const override { return size; }
    void setVolume(float v) override { level = v; }
    float volume() const override { return level; }
    void setMuted(bool m) override { muted = m; }
    bool isMuted() const override { return muted; }
    void seek(double seconds, double before, double after, std::function<void(bool)> done) override
    {
        seeks.push_back({seconds, before, after, std::move(done)});
    }
    // Completes the oldest open seek; the time moves to its target.
    void completeSeek(bool finished = true)
    {
        for (Seek &s : seeks)
            if (s.done) {
                time = s.seconds;
                // Emptied before the call, so a callback that completes seeks itself cannot run
                // twice. The callback may also append a seek and reallocate the vector, which is
                // why s is not touched afterwards.
                auto d = std::move(s.done);
                s.done = nullptr;
                d(finished);
                return;
            }
    }
    // Completes every open seek: those superseded unfinished, the last one as told.
    void completeAllSeeks(bool lastFinished = true)
    {
        // Indexed, with the size read anew each time, because a callback may add seeks. Three open
        // seeks get false, false and lastFinished.
        for (size_t i = 0; i < seeks.size(); ++i)
            if (seeks[i].done)
                completeSeek(i + 1 == seeks.size() && lastFinished);
    }
    void addPeriodicTimeObserver(double interval, std::function<void()> o) override
    {
        observerInterval = interval;
        observer = std::move(o);
    }
    void removeTimeObserver() override { observer = nullptr; }
    void setOutputSize(QSize) override {}
    QImage currentFrame() const override { return {}; }
    void stop() override { stopped = true; }
    void runToEnd()
    {
        // Set directly, so that rates holds only what the window asked for.
        m_rate = 0;
        time = length;
        emit reachedEnd();
    }

    QString openedPath, sound;
    MaybeError openError;
    bool soundReadable = true;
    double time = 0, length = 10;
    QSize size{1920, 1080};
    std::vector<double> rates;
    std::vector<Seek> seeks;
    std::function<void()> observer;
    double observerInterval = 0;
    bool stopped = false;
    float level = 1;
    bool muted = false;

private:
    double m_rate = 0;
};

} // namespace zv::test
