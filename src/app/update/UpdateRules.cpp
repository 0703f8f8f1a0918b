/*
 * Parses the body of an update answer into a map and decides from that map whether the version is
 * announced. latestVersionOfAnswer comes first; its map goes to shouldAnnounce, which gets the
 * build through buildNumber. Neither stores what was announced; that is passed in.
 */
#include "app/update/UpdateRules.h"

#include "engine/NSObject+NSNULL.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zv {

std::optional<QVariantMap> latestVersionOfAnswer(const QByteArray &body)
{
    if (body.size() > kMaxUpdateAnswerBytes)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    // With nulls gone first, a null "latest_version" fails the type check below just as a missing
    // one does.
    const QVariant cleaned = filterNullObject(QVariant(doc.object().toVariantMap()));
    const QVariant latest = cleaned.toMap().value(QStringLiteral("latest_version"));
    if (latest.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return latest.toMap();
}

std::int64_t buildNumber(const QVariant &build)
{
    bool ok = false;
    switch (build.typeId()) {
    case QMetaType::QString: {
        // The whole trimmed text must be a number: " 120 " gives 120, "12b" gives 0.
        const std::int64_t v = build.toString().trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Double: case QMetaType::UInt:
    case QMetaType::ULongLong:
        return build.toLongLong();
    default:
        return 0;
    }
}

bool shouldAnnounce(const QVariantMap &latest, const QString &appVersion, std::int64_t appBuild,
                    const AnnouncedVersion &announced)
{
    const QVariant versionValue = latest.value(QStringLiteral("version_no"));
    const std::optional<QString> version =
        versionValue.isValid() ? std::optional<QString>(versionValue.toString()) : std::nullopt;
    const std::int64_t build = buildNumber(latest.value(QStringLiteral("build_no")));
    if (version && *version == appVersion)
        return false;
    // Example: with program build 120 and announced build 125, an answer of 119 stops here, 125
    // fails the last test and 126 passes it.
    if (build < appBuild)
        return false;
    if (version && announced.version && *announced.version == *version)
        return false;
    return build > announced.build;
}

} // namespace zv
