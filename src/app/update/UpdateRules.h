#pragma once
// What an answer of the update service means: its parsing and the rule that decides whether it is
// announced. The answer is JSON whose object "latest_version" holds "version_no", "build_no", "detail",
// "download_link" and "detail_page"; nulls are removed before anything is read.
#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace zv {

// The largest answer read; anything longer is no answer.
inline constexpr qint64 kMaxUpdateAnswerBytes = 1 << 20;

// The "latest_version" object of an answer; nullopt for text that is not JSON, is not an object, or
// holds no "latest_version" object.
std::optional<QVariantMap> latestVersionOfAnswer(const QByteArray &body);

// A build as a number: a number as it is, a string read as an integer, anything else (or none) 0.
std::int64_t buildNumber(const QVariant &build);

struct AnnouncedVersion {
    std::optional<QString> version; // none stored: equals nothing
    std::int64_t build = 0;
};

// Announce when the answer's version differs from the program's, its build is not lower than the
// program's, its version differs from the last announced one and its build is greater than the last
// announced build. A missing "version_no" never equals anything.
bool shouldAnnounce(const QVariantMap &latest, const QString &appVersion, std::int64_t appBuild,
                    const AnnouncedVersion &announced);

} // namespace zv
