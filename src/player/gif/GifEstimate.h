#pragma once
// GifEstimate: how large the GIF export of a movie at a size will be, found by making a few of its
// frames. A GIF's size depends on what the pictures show far more than on their size alone (a still
// desktop with text packs several times tighter than video, and a frame of grain hardly packs at all),
// so a rule of thumb on pixels is off by a factor of three either way; the export's own grabber and
// writer, run on a handful of frames spread over the movie, are not.
//
//   GifEstimate::start(moviePath, QSize(640, 360), frameCount, [](std::int64_t bytes) { ... });
//
// The work runs on a global queue; the block is called once on the main queue, with -1 when no frame
// could be made. Nothing is left on disk.
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace zv::gif {

// How many frames are made for an estimate.
inline constexpr int kEstimateSamples = 3;

// The size of a GIF of `frames` frames whose `samples` sample frames made a file of `sampleBytes`.
std::int64_t estimatedBytes(std::int64_t sampleBytes, int samples, std::uint64_t frames);
// The sample times: the middles of equal parts of the movie.
std::vector<double> sampleTimes(double duration, int samples = kEstimateSamples);

class GifEstimate {
public:
    using Done = std::function<void(std::int64_t bytes)>;
    static void start(const QString &moviePath, QSize frameSize, std::uint64_t frames, Done done);
};

} // namespace zv::gif
