#pragma once
// A recording window and a player for the shell's tests: they record what the shell asks of them, and a
// test makes the window hand back a result as a real window would (on the main queue).
#include "services/contracts/Player.h"
#include "services/contracts/Recorder.h"

#include <QStringList>

#include <memory>

namespace zv::test {

struct TestRecorder : Recorder {
    QStringList calls;
    RecordDevice startedWith;
    float framesPerSecond = 25.f;
    bool recording = false;
    bool visible = false;

    void start() override { calls << "start"; visible = true; }
    void startWithDevice(const RecordDevice &d) override { calls << "startWithDevice"; startedWith = d; visible = true; }
    void pauseRecording() override { calls << "pauseRecording"; }
    void resumeRecording() override { calls << "resumeRecording"; }
    void pauseAction() override { calls << "pauseAction"; }
    void finishWithComplention(RecordComplention block) override
    {
        calls << "finishWithComplention";
        if (!recording) {
            if (complention)
                complention({}, {}, std::nullopt);
            if (block)
                block({}, {}, std::nullopt);
        }
    }
    float fps() const override { return framesPerSecond; }
    bool isRecording() const override { return recording; }
    void setIsVisible(bool v) override { calls << (v ? "show" : "hide"); visible = v; }
    void close() override { calls << "close"; visible = false; }
};

struct TestPlayer : Player {
    QString file;
    QString audio;
    float fps = -1;
    bool presented = false;
    int autoPlays = 0;
    std::function<void()> closed;

    void setFps(float f) override { fps = f; }
    void setAudioURL(const QString &s) override { audio = s; }
    void setComplention(std::function<void()> block) override { closed = std::move(block); }
    void present() override { presented = true; }
    void autoPlay() override { ++autoPlays; }
};

} // namespace zv::test
