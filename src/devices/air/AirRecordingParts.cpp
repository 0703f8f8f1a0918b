/*
 * Wires the three steps of a recording to the encoder, the mixer and the combiner as function
 * objects: frames become a movie, sound segments become one track, and the two files are joined.
 * An empty path stands for "no sound" throughout: mix answers it when there are no segments, and
 * join accepts it and answers empty in turn. Failures travel as the error given to the callback,
 * except in makeWriter, which returns null.
 */
#include "devices/air/AirRecordingParts.h"

#include "audio/AudioMixManager.h"
#include "devices/air/AirDeviceRules.h"
#include "engine/AVCombiner.h"
#include "engine/AVEncoder.h"
#include "platform/core/Dispatch.h"

#include <QFile>
#include <QFileInfo>

namespace zv {

namespace {

class EncoderWriter final : public AirMovieWriter {
public:
    explicit EncoderWriter(std::shared_ptr<AVEncoder> encoder) : m_encoder(std::move(encoder)) {}
    void encode(const std::shared_ptr<BufferObject> &frame, std::int64_t frameIndex) override
    {
        // The time is a fraction of twelfths, so frame 30 is shown at 2.5 s. Segment times are
        // frame numbers divided by the same rate; a different rate here would pull picture and
        // sound apart.
        m_encoder->encodeFrameWithBuffer(frame, MediaTime{frameIndex, 12});
    }
    void finish(std::function<void(const MaybeError &)> done) override
    {
        m_encoder->finishSessionWithHander([done](const QString &, const MaybeError &error) {
            if (done)
                done(error);
        });
    }

private:
    std::shared_ptr<AVEncoder> m_encoder;
};

} // namespace

AirRecordingParts AirRecordingParts::standard()
{
    AirRecordingParts parts;
    parts.makeWriter = [](const QString &path, QSize size) -> std::unique_ptr<AirMovieWriter> {
        auto encoder = AVEncoder::encoderWithFilePath(path, QSizeF(size), float(kAirFramesPerSecond), {}, {});
        if (!encoder)
            return nullptr;
        encoder->setScaleType(1); // frames of another size fit inside, their aspect kept
        encoder->startSession();
        return std::make_unique<EncoderWriter>(std::move(encoder));
    };
    parts.mix = [](const std::vector<AudioSegmentInfo> &segments, Done done) {
        // Has to come before front() below, which needs at least one segment. The answer is
        // posted, so done does not run inside the call.
        if (segments.empty()) {
            Dispatch::main([done] { done({}, std::nullopt); });
            return;
        }
        const QString out = airMixPath(segments.front().path);
        Dispatch::global([segments, out, done] {
            AudioMixManager mixer(out);
            for (const AudioSegmentInfo &s : segments) {
                if (!QFileInfo::exists(s.path))
                    continue; // a segment that could not be written lays nothing
                // The mixer takes a start and a length, not an end: a segment from frame 24 to
                // frame 60 has times 2.0 and 5.0, so it starts at 2.0 s and lasts 3.0 s.
                mixer.addAudioTrackWithFile(s.path, float(s.beginDuration), float(s.endDuration - s.beginDuration));
            }
            mixer.exportWithBlock([segments, done](const QString &path, const MaybeError &error) {
                // The segments are the recording's sound until the track holds it: kept when it failed.
                if (!error) {
                    for (const AudioSegmentInfo &s : segments)
                        QFile::remove(s.path);
                }
                done(path, error);
            });
        });
    };
    // The join function holds the combiner, so copies of these parts share one and it lives as
    // long as the last copy.
    auto combiner = std::make_shared<AVCombiner>();
    parts.join = [combiner](const QString &video, const QString &sound, Done done) {
        if (sound.isEmpty() || !QFileInfo::exists(sound)) {
            Dispatch::main([done] { done({}, std::nullopt); });
            return;
        }
        combiner->combinerWithVideoPath(video, sound, true, kAVAssetExportPresetPassthrough, {},
                                        [done](const QString &path, const MaybeError &error) { done(path, error); });
    };
    return parts;
}

} // namespace zv
