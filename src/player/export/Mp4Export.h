#pragma once
// Mp4Export: a recording exported to a chosen MP4 at one of three quality levels through the combiner
// (AVCombiner::compressVideoPath): 0 keeps the picture (joined with the separate sound without
// re-encoding, or copied), 1 and 2 re-encode it at the video's size and frame rate with 0.05 and 0.02
// bit per pixel per frame. A failed export is reported and nothing is revealed; the combiner refuses a
// destination that is one of the files it reads, so choosing the recording itself loses nothing.
//
//   Mp4Export::start({video, sound, target, size, fps, level}, progress, end);
// Main thread; progress and the end come on the main queue (the end possibly before start returns).
#include "platform/core/Error.h"

#include <QSizeF>
#include <QString>

#include <functional>

namespace zv {

struct Mp4ExportRequest {
    QString videoPath;
    QString soundPath; // empty: the video holds the sound
    QString targetPath;
    QSizeF videoSize;
    float fps = 0;     // the opener's frame rate; 0 when it gave none
    unsigned compress = 0;
};

class Mp4Export {
public:
    using Progress = std::function<void(float fraction)>;
    using End = std::function<void(const QString &path, const MaybeError &error)>;

    static QStringList qualityTitles();
    // The frame rate the export runs at: the opener's when above 1, else 30.
    static float exportFps(float fps) { return fps > 1 ? fps : 30; }
    static void start(const Mp4ExportRequest &request, Progress progress, End end);
};

} // namespace zv
