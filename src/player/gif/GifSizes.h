#pragma once
// The rules of the GIF export: the size list offered for a video, the size a title stands for, the
// frame count and frame times at 11 frames per second, and the file size estimate.
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace zv::gif {

constexpr double kFrameRate = 11;
constexpr size_t kBatchSize = 20;

// "Original Size", then W×H for each ladder length below the shorter side, then "Custom".
QStringList itemsForVideoSize(QSize video);
// The size a selected title stands for: "Custom" takes `custom`, "Original Size" (or any title that is
// not two numbers around "×") the movie's own `presentation` size.
QSize chosenSize(const QString &title, QSize custom, QSize presentation);
// N frames for a movie of `duration` seconds (single precision, as the player measures it).
uint64_t frameCount(float duration);
// t_i = min(i / 11, duration) for i = 0 ... N - 1.
std::vector<double> frameTimes(float duration);
// The size estimate as the export's accessory shows it: "About 12MB" (KB up to 1024 KB, MB up to 1024 MB,
// GB with one decimal above), from the bytes GifEstimate found.
QString estimateText(std::int64_t bytes);

} // namespace zv::gif
