#pragma once
// What a recorder's finish handler was given, and how often.
#include "engine/ScreenRecorder.h"

namespace zv::test {

struct RecordingResult {
    int calls = 0;
    QString video, audio;
    MaybeError error;
    ScreenRecorderFinishHandler handler()
    {
        return [this](const QString &v, const QString &a, const MaybeError &e) {
            ++calls;
            video = v;
            audio = a;
            error = e;
        };
    }
};

} // namespace zv::test
