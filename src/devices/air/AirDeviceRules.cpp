#include "devices/air/AirDeviceRules.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// The path less the extension of its file name.
QString withoutExtension(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
}

} // namespace

QSize airMovieSize(QSize picture, int exportQuality)
{
    double w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0) {
        w = 1280;
        h = 960;
    }
    const double target = exportQuality == 0 ? 2160 : exportQuality == 1 ? 1080 : 720;
    const float r = float(std::min(w / target, h / target));
    const double cw = std::nearbyint(w / double(r)), ch = std::nearbyint(h / double(r));
    if (cw <= w && ch <= h) {
        w = cw;
        h = ch;
    }
    // The sender picks its picture's size: a long side past what an encoder takes comes down with the
    // other, keeping the aspect.
    const double longest = std::max(w, h);
    if (longest > kAirMaxMovieSide) {
        const double k = kAirMaxMovieSide / longest;
        w = std::nearbyint(w * k);
        h = std::nearbyint(h * k);
    }
    auto even = [](double side) { return std::max(2, int(side) & ~1); };
    return QSize(even(w), even(h));
}

void AirFrameClock::start(double now)
{
    m_frameIndex = -1;
    m_lastFrameIndex = -1;
    m_lastBuffer.reset();
    m_begin = now;
}

std::optional<AirFrameClock::Submit> AirFrameClock::tick(double now, const std::shared_ptr<BufferObject> &latest,
                                                         bool fromTimer)
{
    // A tick due exactly at n / 12 s counts as n: a difference of times, times 12, can fall a hair short
    // of the whole number it stands for.
    const double due = std::max(0.0, now - m_begin) * kAirFramesPerSecond + 1e-6;
    if (fromTimer && due < 1.0)
        return std::nullopt;
    ++m_frameIndex;
    if (m_frameIndex != 0) {
        const auto wall = std::int64_t(std::floor(std::min(due, 1e15)));
        if (m_frameIndex > wall) {
            --m_frameIndex; // early: the number is not due yet
            return std::nullopt;
        }
        m_frameIndex = wall; // late ticks skip the numbers they missed
    }
    if (!latest || latest == m_lastBuffer || m_lastFrameIndex >= m_frameIndex)
        return std::nullopt; // an unchanged picture adds no frame
    m_lastBuffer = latest;
    m_lastFrameIndex = m_frameIndex;
    return Submit{latest, m_frameIndex};
}

std::optional<AirFrameClock::Submit> AirFrameClock::finish(const std::shared_ptr<BufferObject> &latest)
{
    std::optional<Submit> out;
    if (m_lastFrameIndex < m_frameIndex && latest && m_frameIndex >= 0) {
        // The frame already handed over keeps its own time: the stop gets an object of its own.
        std::shared_ptr<BufferObject> again = latest;
        if (latest == m_lastBuffer)
            again = BufferObject::objectForPixbuffer(latest->pixBuffer());
        out = Submit{again, m_frameIndex};
    }
    m_lastBuffer.reset();
    m_lastFrameIndex = -1;
    return out;
}

AirPaceStep airPacePacket(std::uint64_t index, double elapsed, double sampleRate, double frameSize, std::size_t queued,
                          bool playing)
{
    AirPaceStep step;
    if (index == 0 || index % 400 != 0 || !(sampleRate > 0) || !(frameSize > 0)) {
        step.nextIndex = index + 1;
        step.queueArriving = playing;
        return step;
    }
    // The packets of frameSize frames that the time since the set-up accounts for; the clock is monotonic,
    // so elapsed never runs backwards, and it is bounded before it becomes a whole number.
    const double due = std::nearbyint(std::clamp(elapsed, 0.0, 1e9) * sampleRate / frameSize);
    const auto expected = std::uint64_t(due);
    if (index < expected) {
        if (!playing) {
            step.nextIndex = index + 1;
            return step;
        }
        const std::uint64_t n = std::min<std::uint64_t>(queued + 1, expected - index);
        step.nextIndex = index + n;
        step.dropNewest = std::size_t(n - 1);
        return step;
    }
    step.nextIndex = index + 1;
    step.queueArriving = playing;
    return step;
}

QString airSegmentPath(const QString &baseAPath, int k)
{
    return QStringLiteral("%1-%2.wav").arg(withoutExtension(baseAPath)).arg(k);
}

QString airMixPath(const QString &firstSegmentPath)
{
    return withoutExtension(firstSegmentPath) + QStringLiteral("-final.m4a");
}

} // namespace zv
