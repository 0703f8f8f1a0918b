#pragma once
// GifConversion: writes frames into one animated GIF with a loop count and a delay per frame.
//
//   GifConversion gif;
//   gif.setLoopCount(0);            // 0 repeats for ever
//   gif.setCount(frames);           // frames the file is made for; both setters before setGifURL
//   gif.setGifURL(path);
//   gif.addImageToGif(image, 1.0 / 11);   // once per frame, in order, from one thread at a time
//   gif.saveWithComplention([](const MaybeError &error) { ... });
//
// Every frame gets its own palette (libavfilter's palettegen per frame and paletteuse with dithering),
// so colours stay close to the source however the picture changes. The pictures are opaque: no palette
// entry is given up for a transparent colour, and no frame declares one. Frames are written as they come; the
// file is built under a temporary name beside the chosen one and takes the chosen name only when it is
// complete, so nothing at that path (the recording itself, say) is lost to a failed or unfinished export.
// Frame delays are kept in hundredths of a second on a running total, so they add up to the frames' time.
// A frame of another size than the first is scaled to the first's size. No lock: one thread at a time.
#include "platform/core/Error.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

class GifConversion {
public:
    static constexpr double kDefaultDelay = 1.0 / 12;

    GifConversion();
    ~GifConversion();
    GifConversion(const GifConversion &) = delete;
    GifConversion &operator=(const GifConversion &) = delete;

    void setLoopCount(int64_t loopCount) { m_loopCount = loopCount; }
    int64_t loopCount() const { return m_loopCount; }
    void setCount(int64_t count) { m_count = count; }
    int64_t count() const { return m_count; }

    // Prepares the file; its error is also the one saveWithComplention reports.
    MaybeError setGifURL(const QString &path);
    const QString &gifURL() const { return m_path; }
    // Adds a frame shown for `delay` seconds (1/12 s when none). A null image is skipped.
    void addImageToGif(const QImage &image, std::optional<double> delay = std::nullopt);
    int64_t framesAdded() const { return m_added; }

    // Finishes the file and calls the block on the calling thread: with the first error of the whole
    // conversion, or an error when no frame was written (then nothing is left at the path).
    void saveWithComplention(std::function<void(const MaybeError &error)> block);

private:
    struct Destination;
    void fail(const Error &error);

    int64_t m_loopCount = 0;
    int64_t m_count = 0;
    int64_t m_added = 0;
    QString m_path;
    std::unique_ptr<Destination> m_destination;
    MaybeError m_error;
};

} // namespace zv
