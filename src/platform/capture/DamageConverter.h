#pragma once
// The screen grabber's colour conversion: the grabbed 32-bit BGRX picture becomes a YUV 4:2:0 frame of
// the encoder's format (platform/media/YuvConversion.h), without an intermediate image. The converter
// keeps the last frame it made. Told which rows changed since then (the X server's damage, the cursor),
// it converts only those and takes the rest from earlier frames, so a still desktop with one moving
// window costs a few rows a frame instead of the whole screen. A full conversion is the same thing with
// every row marked: the two give identical frames.
//
// Rows are handled in bands of kBandRows. The bands of a frame are shared out among a few threads (the
// caller's among them) when there are enough of them to be worth it.
//
// Frames go out to the encoder, the preview and whoever else holds them: a frame once returned is never
// written again. The converter fills a small pool of frames in turn and reuses one only when nobody
// else holds it any more; from the frame it last held it updates just the bands changed since.
//
// Not thread-safe: one grabbing thread calls it.
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/media/PixelBuffer.h"

namespace zv {

class DamageConverter {
public:
    static constexpr int kBandRows = 16;
    // How many threads convert by default: half the processors, 1 to 4.
    static int defaultThreads();

    // Frames of `size`; `threads` counts the caller's own (1: everything on the calling thread).
    DamageConverter(QSize size, int threads);
    ~DamageConverter();
    DamageConverter(const DamageConverter &) = delete;
    DamageConverter &operator=(const DamageConverter &) = delete;

    QSize size() const { return m_size; }

    // Marks rows [top, bottom) as changed since the last frame; clipped to the picture. Before the
    // first frame every row is marked.
    void markRows(int top, int bottom);
    void markAll();
    // The marked rows, as row spans [top, bottom) of whole bands (the last one ends at the picture's
    // bottom), touching spans merged: the rows to fetch afresh before convert().
    std::vector<std::pair<int, int>> markedSpans() const;

    // The next frame: the marked rows converted from `picture` (BGRX, `stride` bytes a row, the whole
    // picture, current at least in the marked rows), every other row as in the frame before. With
    // nothing marked that frame before itself is returned. The marks are cleared. Null when no memory
    // is left for a frame.
    PixelBuffer convert(const std::uint8_t *picture, std::ptrdiff_t stride);

private:
    struct Workers;
    struct Slot {
        PixelBuffer frame;
        std::int64_t number = -1; // the frame it holds; -1: none yet
    };
    Slot *freeSlot();
    bool changedSince(std::int64_t number, int band) const;

    QSize m_size;
    int m_bandCount;
    std::vector<std::uint8_t> m_marked;     // per band
    std::vector<std::vector<std::uint8_t>> m_history; // the bands each recent frame changed, newest last
    std::int64_t m_number = -1;             // the last frame made
    PixelBuffer m_last;
    std::vector<Slot> m_slots;
    std::unique_ptr<Workers> m_workers;
};

} // namespace zv
