/*
 * Hands an export request to the combiner and turns an empty target or a refused start into an
 * error, so the caller hears of failures through the same end callback as of success.
 */
#include "player/export/Mp4Export.h"

#include "engine/AVCombiner.h"
#include "platform/core/Strings.h"

#include <QFileInfo>

#include <memory>

namespace zv {

QStringList Mp4Export::qualityTitles()
{
    return {localized("Original Quality"), localized("High Quality"), localized("Low Quality")};
}

void Mp4Export::start(const Mp4ExportRequest &request, Progress progress, End end)
{
    // The combiner may answer inside the call; the end is told once either way.
    auto once = std::make_shared<End>(std::move(end));
    // Copies of this lambda share one End through the pointer. It is emptied before the call, so a
    // repeated or nested finish does nothing.
    auto finish = [once](const QString &path, const MaybeError &error) {
        if (!*once)
            return;
        End end = std::move(*once);
        *once = nullptr;
        end(path, error);
    };
    if (request.targetPath.isEmpty()) {
        const QString text = localized("No file was chosen for the export.");
        finish({}, Error(QStringLiteral("Mp4Export"), 1, text, text));
        return;
    }
    const bool started = AVCombiner::compressVideoPath(
        request.videoPath, request.soundPath, request.targetPath, request.videoSize, exportFps(request.fps),
        request.compress, std::move(progress), [finish](const QString &path, const MaybeError &error) { finish(path, error); });
    // If the combiner already reported its own error before returning false, finish drops this
    // general one.
    if (!started) {
        const QString text = localized("The recording could not be exported to %@.")
                                 .replace(QStringLiteral("%@"), QFileInfo(request.targetPath).fileName());
        finish(request.targetPath, Error(QStringLiteral("Mp4Export"), 1, text, text));
    }
}

} // namespace zv
