#pragma once
// Decoding the first picture or sound stream of a media file, frame by frame, with seeking. Used by the
// exporter, the player's frame grabber and anything that needs to look at what a file holds. One thread
// at a time.
//
// Strict readers (the default) tell the end of the stream apart from a failure: a truncated or damaged
// file ends with Result::Failed and error(), never silently as a shorter stream. A reader that only
// shows pictures may pass over damage instead: it drops the pictures and packets the decoder refuses
// and takes a file that stops short, or cannot be read further, as ending there.
#include "platform/core/Error.h"
#include "platform/media/PixelBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zv {

class MediaReader {
public:
    enum class Kind { Video, Sound };
    enum class Result { Frame, End, Failed };
    enum class Damage { Fails, PassedOver };

    // nullptr, with the error filled, when the file cannot be opened or has no stream of that kind.
    static std::unique_ptr<MediaReader> open(const QString &path, Kind kind, Error *error = nullptr,
                                             Damage damage = Damage::Fails);
    ~MediaReader();

    // Video: the next picture in presentation order, in the decoder's own size and format.
    Result readVideo(PixelBuffer &frame, double &seconds);
    // Sound: the next decoded block as interleaved float samples (channels() per frame).
    Result readSound(std::vector<float> &interleaved, double &seconds);

    // Moves to the key frame at or before a time given in timeBase() units and drops what the decoder
    // holds, so that the next read starts there; a failed read before is forgotten. The error when the
    // file cannot seek (the reader is flushed all the same and goes on from where it stood). A strict
    // reader no longer checks the stream's length after a seek: it has not read every packet.
    MaybeError seek(std::int64_t time);
    // The stream's time base as num / den seconds; a frame's time is its best-effort timestamp (else
    // its pts) in these units.
    std::int64_t timeBaseNum() const;
    std::int64_t timeBaseDen() const;
    static std::int64_t frameTime(const AVFrame *frame);

    MaybeError error() const { return m_error; }
    double duration() const;     // seconds
    QSize size() const;          // video
    double fps() const;          // video
    int rotation() const;        // video: clockwise degrees the picture is turned for display (0, 90, 180, 270)
    int sampleRate() const;      // sound
    int channels() const;        // sound

private:
    MediaReader();
    Result next();
    struct State;
    std::unique_ptr<State> d;
    MaybeError m_error;
};

} // namespace zv
