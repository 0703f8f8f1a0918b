/*
 * Converts grabbed pictures to YUV 4:2:0 band by band, redoing only what changed. Callers mark
 * rows, may ask markedSpans() what to fetch, and then call convert(). That picks a pooled frame
 * nobody else holds, converts the marked bands into it and copies from the last frame those other
 * bands in which the pooled frame is out of date. The history of marks, indexed by frame number,
 * tells which bands these are. Large frames are spread over the helper threads.
 */
#include "platform/capture/DamageConverter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/media/FrameScaler.h"
#include "platform/media/YuvConversion.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace zv {
namespace {
constexpr std::size_t kSlots = 4;   // frames in the pool; more are made (and not kept) while all are held
constexpr std::size_t kHistory = 16; // frames whose changed bands are remembered
// Work units of a band: converting reads four bytes a pixel and computes, copying moves one and a half.
constexpr int kConvertCost = 4, kCopyCost = 1;
// Eight converted bands reach this limit, and so do seven converted and four copied ones (28 + 4).
constexpr int kParallelCost = 8 * kConvertCost; // below this a frame is done on the calling thread
} // namespace

// Helper threads that take jobs by index together with the caller. Each run wakes every helper and waits
// for all of them to report back, so no helper is still looking at a run once it has returned.
struct DamageConverter::Workers {
    explicit Workers(int helpers)
    {
        for (int i = 0; i < helpers; ++i)
            threads.emplace_back([this] { serve(); });
    }
    ~Workers()
    {
        {
            // Set under the mutex, so a helper that has just tested the condition cannot miss the
            // wake-up.
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        for (std::thread &t : threads)
            t.join();
    }

    void run(std::size_t count, const std::function<void(std::size_t)> &job)
    {
        if (threads.empty()) {
            for (std::size_t i = 0; i < count; ++i)
                job(i);
            return;
        }
        {
            std::lock_guard lock(mutex);
            current = &job;
            total = count;
            // Resetting the shared state is possible because the run before waited for every
            // helper. The caller's job must live until waiting is back at 0, as the helpers hold
            // only a pointer to it.
            next = 0;
            waiting = threads.size();
            ++generation;
        }
        wake.notify_all();
        take(job, count);
        std::unique_lock lock(mutex);
        done.wait(lock, [this] { return waiting == 0; });
        current = nullptr;
    }

private:
    void take(const std::function<void(std::size_t)> &job, std::size_t count)
    {
        // Each index is handed out once. Every thread also draws one index past the end: 5 jobs
        // and 3 threads leave next at 8, and the following run resets it.
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            job(i);
    }

    void serve()
    {
        // Starts at 0 like generation, so a helper that gets going only after the first run was
        // announced still joins it, and run() does not wait in vain.
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return quit || generation != seen; });
            if (quit)
                return;
            seen = generation;
            const std::function<void(std::size_t)> *job = current;
            const std::size_t count = total;
            lock.unlock();
            take(*job, count);
            lock.lock();
            if (--waiting == 0)
                done.notify_one();
        }
    }

    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    std::uint64_t generation = 0;
    bool quit = false;
    const std::function<void(std::size_t)> *current = nullptr;
    std::size_t total = 0;
    std::atomic<std::size_t> next{0};
    std::size_t waiting = 0;
};

int DamageConverter::defaultThreads()
{
    // hardware_concurrency may return 0 when the number is unknown, which gives 1 here; 12
    // processors give 4.
    return std::clamp(int(std::thread::hardware_concurrency()) / 2, 1, 4);
}

// The band count is rounded up: 1080 rows make 68 bands, the last with 8 rows. All marks start
// set, so the first frame is converted completely.
DamageConverter::DamageConverter(QSize size, int threads)
    : m_size(size), m_bandCount((std::max(size.height(), 0) + kBandRows - 1) / kBandRows),
      m_marked(std::size_t(m_bandCount), 1), m_workers(std::make_unique<Workers>(std::max(threads, 1) - 1))
{
}

DamageConverter::~DamageConverter() = default;

void DamageConverter::markRows(int top, int bottom)
{
    top = std::max(top, 0);
    bottom = std::min(bottom, m_size.height());
    // Rows [10, 33) mark bands 0 to 2, [10, 32) only 0 and 1. The test top < bottom keeps an empty
    // range from marking band 0.
    for (int band = top / kBandRows; top < bottom && band <= (bottom - 1) / kBandRows; ++band)
        m_marked[std::size_t(band)] = 1;
}

void DamageConverter::markAll()
{
    std::fill(m_marked.begin(), m_marked.end(), 1);
}

std::vector<std::pair<int, int>> DamageConverter::markedSpans() const
{
    std::vector<std::pair<int, int>> spans;
    for (int band = 0; band < m_bandCount; ++band) {
        if (!m_marked[std::size_t(band)])
            continue;
        // With 60 rows and bands 0, 1 and 3 marked, the spans are [0, 32) and [48, 60).
        const int top = band * kBandRows, bottom = std::min(top + kBandRows, m_size.height());
        if (!spans.empty() && spans.back().second == top)
            spans.back().second = bottom;
        else
            spans.emplace_back(top, bottom);
    }
    return spans;
}

bool DamageConverter::changedSince(std::int64_t number, int band) const
{
    // Frames after `number` up to the last one; without their record the band counts as changed.
    const std::int64_t oldestKept = m_number - std::int64_t(m_history.size()) + 1;
    // With 16 records and last frame 20, the oldest record is 5: a slot holding frame 4 can still
    // be brought up to date, one holding 3 is redone entirely. A new slot has number -1 and is
    // filled completely too.
    if (number < 0 || number + 1 < oldestKept)
        return true;
    for (std::int64_t n = number + 1; n <= m_number; ++n)
        if (m_history[std::size_t(n - oldestKept)][std::size_t(band)])
            return true;
    return false;
}

DamageConverter::Slot *DamageConverter::freeSlot()
{
    Slot *best = nullptr;
    // Prefers the newest free frame, since the fewest bands have changed after it. m_last shares
    // the frame returned last, which keeps that one from being chosen.
    for (Slot &slot : m_slots)
        if (slot.frame.isSoleOwner() && (!best || slot.number > best->number))
            best = &slot;
    if (best || m_slots.size() >= kSlots)
        return best;
    PixelBuffer frame = PixelBuffer::allocate(m_size.width(), m_size.height(), AV_PIX_FMT_YUV420P);
    if (frame.isNull())
        return nullptr;
    FrameScaler::tagMovieColours(frame);
    m_slots.push_back(Slot{frame, -1});
    return &m_slots.back();
}

PixelBuffer DamageConverter::convert(const std::uint8_t *picture, std::ptrdiff_t stride)
{
    const bool anyMarked = std::find(m_marked.begin(), m_marked.end(), 1) != m_marked.end();
    if (!anyMarked && !m_last.isNull())
        return m_last;

    Slot spare;
    Slot *slot = freeSlot();
    if (!slot) {
        // Every pooled frame is still held (the encoder has fallen behind): this one is not kept.
        spare.frame = PixelBuffer::allocate(m_size.width(), m_size.height(), AV_PIX_FMT_YUV420P);
        // Returning before the marks are cleared leaves them for the next call.
        if (spare.frame.isNull())
            return {};
        FrameScaler::tagMovieColours(spare.frame);
        slot = &spare;
    }

    struct Job {
        int band;
        bool convert; // else copied from the last frame
    };
    std::vector<Job> jobs;
    int cost = 0;
    for (int band = 0; band < m_bandCount; ++band) {
        // Example: frame 10 goes into a slot holding frame 8. Marked bands are converted, bands
        // that changed in frame 9 are copied from it, and the rest are already right.
        if (m_marked[std::size_t(band)]) {
            jobs.push_back({band, true});
            cost += kConvertCost;
        } else if (!m_last.isNull() && changedSince(slot->number, band)) {
            jobs.push_back({band, false});
            cost += kCopyCost;
        }
    }

    AVFrame *out = slot->frame.mutableFrame();
    // Read only by copy jobs, which are made only when there is a last frame.
    const AVFrame *last = m_last.frame();
    const int width = m_size.width(), height = m_size.height();
    const int chromaWidth = (width + 1) / 2;
    const std::function<void(std::size_t)> work = [&](std::size_t i) {
        const int top = jobs[i].band * kBandRows, bottom = std::min(top + kBandRows, height);
        if (jobs[i].convert) {
            bgrxRowsToYuv420(picture, stride, width, height, top, bottom, out->data, out->linesize);
            return;
        }
        for (int y = top; y < bottom; ++y)
            std::memcpy(out->data[0] + std::ptrdiff_t(y) * out->linesize[0],
                        last->data[0] + std::ptrdiff_t(y) * last->linesize[0], std::size_t(width));
        // Chroma has half the rows. A band's top is even, so bands share no chroma row and no two
        // jobs write the same one; an odd height rounds up, 1079 rows giving 540.
        for (int y = top / 2; y < (bottom + 1) / 2; ++y)
            for (int plane = 1; plane < 3; ++plane)
                std::memcpy(out->data[plane] + std::ptrdiff_t(y) * out->linesize[plane],
                            last->data[plane] + std::ptrdiff_t(y) * last->linesize[plane], std::size_t(chromaWidth));
    };
    if (cost >= kParallelCost) {
        m_workers->run(jobs.size(), work);
    } else {
        for (std::size_t i = 0; i < jobs.size(); ++i)
            work(i);
    }

    // The number and the history advance together, also for a frame outside the pool, so that
    // changedSince() finds the marks of each frame at its place.
    ++m_number;
    m_history.push_back(m_marked);
    if (m_history.size() > kHistory)
        m_history.erase(m_history.begin());
    std::fill(m_marked.begin(), m_marked.end(), 0);
    slot->number = m_number;
    m_last = slot->frame;
    return m_last;
}

} // namespace zv
