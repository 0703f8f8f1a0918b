#pragma once
// What the sound tests of the capture engine share: the routing switched on as the screen-recording
// window does it (and off, with the program's devices gone, at the end), and a screen recording of a
// small test window with given sound inputs.
#include <QTemporaryDir>

#include <memory>

#include "QuadrantWindow.h"
#include "audio/AudioDeviceWords.h"
#include "audio/AutoAudioCenter.h"
#include "engine/ScreenRecorder.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/sound/AudioSystem.h"
#include "support/EventLoop.h"

namespace zv::test {

class Routed {
public:
    explicit Routed(bool on)
    {
        if (!on)
            return;
        AudioSystem &sys = AudioSystem::shared();
        const auto own = sys.ownDevices();
        if (std::none_of(own.begin(), own.end(), [](const OwnDevice &d) { return d.uid == kZorvaneLoopbackUID; }))
            sys.createOwnDevice(OwnDeviceKind::Loopback, kZorvaneLoopbackUID, kZorvaneLoopbackName, {});
        center = std::make_unique<AutoAudioCenter>();
        m_ok = center->configAudioForType(0);
    }
    ~Routed()
    {
        if (center)
            center->shutdown();
    }
    bool ok() const { return !center || m_ok; }
    std::unique_ptr<AutoAudioCenter> center;

private:
    bool m_ok = false;
};

// A recording of the test window at (400, 300), 160 x 120, with the sound of the given inputs.
class ScreenSoundRecording {
public:
    bool start(const std::vector<QString> &inputs)
    {
        std::vector<CaptureDevice> audios;
        for (const QString &uid : inputs)
            audios.push_back(DeviceRegistry::soundDevice(uid));
        m_recorder.setDefaultSavePath(m_dir.path());
        bool ready = false;
        // The window at (400, 300) y-down on ZV-1 is y-up 1080 - 300 - 120 = 660.
        if (!m_recorder.startSessionWithDisplayID(0, audios, QRectF(400, 660, 160, 120), false, [&](bool ok) { ready = ok; }) ||
            !ready)
            return false;
        // As the screen-recording window's countdown does: the sound inputs settle before the recording
        // starts (a monitor whose output renders ahead has nothing for its first moments).
        spin(2.5);
        return m_recorder.startRecordScreenWithComplention([this](const QString &v, const QString &, const MaybeError &e) {
            video = v;
            error = e;
            done = true;
        });
    }
    // Stops (unless it ended by itself) and waits for the file.
    bool finish()
    {
        if (!done)
            m_recorder.stopRecording();
        const bool ended = waitUntil([this] { return done; }, 60);
        m_recorder.stopSession();
        return ended;
    }
    ScreenRecorder &recorder() { return m_recorder; }

    QString video;
    MaybeError error;
    bool done = false;

private:
    QTemporaryDir m_dir;
    QuadrantWindow m_window{QRect(400, 300, 160, 120)};
    ScreenRecorder m_recorder;
};

} // namespace zv::test
