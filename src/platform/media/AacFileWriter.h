#pragma once
// AacFileWriter: a sound file, AAC (FFmpeg's "aac" encoder) in an M4A container.
//
// Same layout and contract as MovieWriter (see MovieWriter.h): fragmented while it is written, so a
// killed process keeps all but the last fragment (a fragment every AAC frame group the muxer closes,
// about every second), an ordinary M4A after finish(). appendSound() takes interleaved S16 or float PCM
// of any rate and channel count (resampled to the file's format), from any one thread at a time;
// finish() blocks until the file is complete. The first failure is kept and returned by every later call.
#include "platform/core/Error.h"
#include "platform/media/MediaSettings.h"

#include <memory>

namespace zv {
namespace media { class FileWriter; }

class AacFileWriter {
public:
    static std::unique_ptr<AacFileWriter> create(const QString &path, const SoundSettings &settings = {},
                                                 bool fragmented = true, Error *error = nullptr);
    ~AacFileWriter();

    MaybeError appendSound(const void *samples, int frames, SampleFormat format, int sampleRate, int channels,
                           double seconds);
    MaybeError finish();
    MaybeError error() const;
    const QString &path() const;

private:
    explicit AacFileWriter(std::unique_ptr<media::FileWriter> writer);
    std::unique_ptr<media::FileWriter> m_writer;
};

} // namespace zv
