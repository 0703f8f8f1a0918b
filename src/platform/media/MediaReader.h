#pragma once
// Decoding the first picture or sound stream of a media file, frame by frame. Used by the exporter and
// by anything that needs to look at what a file holds. One thread at a time.
//
// The end of the stream is told apart from a failure: a truncated or damaged file ends with
// Result::Failed and error(), never silently as a shorter stream.
#include "platform/core/Error.h"
#include "platform/media/PixelBuffer.h"

#include <memory>
#include <vector>

namespace zv {

class MediaReader {
public:
    enum class Kind { Video, Sound };
    enum class Result { Frame, End, Failed };

    // nullptr, with the error filled, when the file cannot be opened or has no stream of that kind.
    static std::unique_ptr<MediaReader> open(const QString &path, Kind kind, Error *error = nullptr);
    ~MediaReader();

    // Video: the next picture in presentation order, in the decoder's own size and format.
    Result readVideo(PixelBuffer &frame, double &seconds);
    // Sound: the next decoded block as interleaved float samples (channels() per frame).
    Result readSound(std::vector<float> &interleaved, double &seconds);

    MaybeError error() const { return m_error; }
    double duration() const;     // seconds
    QSize size() const;          // video
    double fps() const;          // video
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
