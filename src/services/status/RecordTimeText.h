#pragma once
// The time shown while recording: hours, minutes and seconds, each "%02lu" (hours may take more digits).
#include <QString>

#include <cstdint>

namespace zv {

// "01:02:05" for 3725 seconds, "100:00:00" for 360000.
QString recordTimeText(std::uint64_t seconds);
// A localized format with three "%02lu" places (hours, minutes, seconds) filled in, as the running-time
// items of the status menu are titled: "Audio Recording(%02lu:%02lu:%02lu)" -> "Audio Recording(01:02:05)".
QString fillRecordTime(const QString &format, std::uint64_t seconds);

} // namespace zv
