/*
 * Turns a video's size and duration into the export's choices: size titles, the size behind a
 * title, frame times and a readable file size. itemsForVideoSize() and chosenSize() must agree on
 * the localized words and the separator, since titles are parsed back as text.
 */
#include "player/gif/GifSizes.h"

#include "platform/core/Strings.h"

#include <algorithm>
#include <cmath>

namespace zv::gif {

static const QChar kTimes(0x00D7);

QStringList itemsForVideoSize(QSize video)
{
    const double w = video.width(), h = video.height();
    QStringList items{localized("Original Size")};
    for (const unsigned long length : {1080ul, 720ul, 640ul, 480ul, 320ul, 240ul, 160ul, 80ul}) {
        // Strictly below the shorter side: 1920 by 1080 skips 1080 and starts with 1281×720.
        if (!(std::min(w, h) > double(length)))
            continue;
        if (w > h)
            items << QString::asprintf("%.0f", std::nearbyint(length / h * w) + 1) + kTimes + QString::number(length);
        else
            items << QString::number(length) + kTimes + QString::asprintf("%.0f", std::nearbyint(length / w * h) + 1);
    }
    items << localized("Custom");
    return items;
}

QSize chosenSize(const QString &title, QSize custom, QSize presentation)
{
    if (title == localized("Custom"))
        return custom;
    if (title == localized("Original Size"))
        return presentation;
    const QStringList parts = title.split(kTimes);
    if (parts.size() == 2)
        return QSize(parts[0].toInt(), parts[1].toInt());
    return presentation;
}

uint64_t frameCount(float duration)
{
    // The added 1 counts the frame at time 0: 2.5 s gives 28.5, truncated to 28. NaN fails the
    // test below and gives 0.
    const float frames = duration * float(kFrameRate) + 1.0f;
    return frames > 0 ? uint64_t(frames) : 0;
}

std::vector<double> frameTimes(float duration)
{
    const uint64_t n = frameCount(duration);
    std::vector<double> times(n);
    // The clamp matters because the decoder refuses times past the movie's end.
    for (uint64_t i = 0; i < n; ++i)
        times[i] = std::min(double(i) * (1.0 / kFrameRate), double(duration));
    return times;
}

QString estimateText(std::int64_t bytes)
{
    // Rounds up to whole KB, at least 1: 5000000 bytes become 4883 KB, shown as 5MB.
    const std::int64_t kb = std::max<std::int64_t>(1, (bytes + 1023) / 1024);
    QString text;
    if (kb <= 1024)
        text = QString::asprintf("%.0fKB", double(kb));
    else if (kb <= 1048576)
        text = QString::asprintf("%.0fMB", double(kb) / 1024);
    else
        text = QString::asprintf("%.1fGB", double(kb) / 1048576);
    return localized("About %@").replace(QStringLiteral("%@"), text);
}

} // namespace zv::gif
