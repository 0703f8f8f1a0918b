#pragma once
// A private null sink for one test, so that what a test plays and records cannot mix with another
// test's sound. Unloaded at the end of the test.
#include "platform/sound/PulseAudioSystem.h"

#include <QCoreApplication>

#include <unistd.h>

namespace zv::test {

class ScratchSink {
public:
    explicit ScratchSink(const char *tag)
        : uid(QStringLiteral("zv_test_%1_%2").arg(QLatin1String(tag)).arg(::getpid()))
    {
        module = PulseAudioSystem::instance().loadModule(
            QStringLiteral("module-null-sink"),
            QStringLiteral("sink_name=%1 rate=48000 sink_properties=device.description=%1").arg(uid));
    }
    ~ScratchSink() { unload(); }
    void unload()
    {
        if (module)
            PulseAudioSystem::instance().unloadModule(*module);
        module.reset();
    }
    QString monitor() const { return uid + QStringLiteral(".monitor"); }

    QString uid;
    std::optional<std::uint32_t> module;
};

} // namespace zv::test
