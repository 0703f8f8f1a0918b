/*
 * Turns the routing memory into a QVariantMap and back, and keeps that map under one key of the
 * user defaults. toVariant and fromVariant must spell the map's keys alike, because a key that is
 * not found reads back as an empty string, false or an empty list without any error. save replaces
 * the whole entry and clear removes it, and both synchronise before they return.
 */
#include "audio/AudioRoutingMemory.h"

#include "platform/core/UserDefaults.h"

#include <QVariantList>

namespace zv {

namespace {
const QString kKey = QStringLiteral("kAudioRoutingMemoryKey");

QVariantList channelsToList(const std::vector<std::uint32_t> &v)
{
    QVariantList out;
    for (std::uint32_t x : v)
        out << QVariant::fromValue<qulonglong>(x);
    return out;
}

std::vector<std::uint32_t> listToChannels(const QVariantList &list)
{
    std::vector<std::uint32_t> out;
    // The cap is applied before the cast to 32 bits: a stored 0x100000001 becomes 0x7fffffff,
    // where a bare cast would give 1. An entry that is not a number reads as 0.
    for (const QVariant &v : list.mid(0, 32)) // a device has at most 32 channels
        out.push_back(std::uint32_t(std::min<qulonglong>(v.toULongLong(), 0x7fffffffULL)));
    return out;
}
} // namespace

// The uid alone is not enough: the direction must match too, so one uid can be remembered once as
// an input and once as an output.
bool AudioRoutingMemory::remembersMute(const QString &uid, bool isInput) const
{
    return std::any_of(mutes.begin(), mutes.end(), [&](const Mute &m) { return m.uid == uid && m.isInput == isInput; });
}

bool AudioRoutingMemory::remembersVolume(const QString &uid, bool isInput) const
{
    return std::any_of(volumes.begin(), volumes.end(),
                       [&](const Volume &v) { return v.uid == uid && v.isInput == isInput; });
}

QVariantMap AudioRoutingMemory::toVariant() const
{
    QVariantList m, v;
    for (const Mute &x : mutes)
        m << QVariantMap{{"uid", x.uid}, {"input", x.isInput}, {"muted", x.wasMuted}};
    for (const Volume &x : volumes)
        v << QVariantMap{{"uid", x.uid}, {"input", x.isInput}, {"before", channelsToList(x.before)},
                         {"after", channelsToList(x.after)}};
    return {{"originInput", originInputUID}, {"originOutput", originOutputUID}, {"originSystem", originSystemUID},
            {"selectInput", selectInputUID}, {"selectOutput", selectOutputUID}, {"mutes", m}, {"volumes", v}};
}

AudioRoutingMemory AudioRoutingMemory::fromVariant(const QVariantMap &map)
{
    AudioRoutingMemory r;
    r.originInputUID = map.value("originInput").toString();
    r.originOutputUID = map.value("originOutput").toString();
    r.originSystemUID = map.value("originSystem").toString();
    r.selectInputUID = map.value("selectInput").toString();
    r.selectOutputUID = map.value("selectOutput").toString();
    // At most 64 entries are read, which bounds the list whatever the store holds. An entry
    // without "muted" reads as false, not as the struct's default of true, so restoring leaves
    // that device's mute alone.
    for (const QVariant &x : map.value("mutes").toList().mid(0, 64)) {
        const QVariantMap e = x.toMap();
        r.mutes.push_back({e.value("uid").toString(), e.value("input").toBool(), e.value("muted").toBool()});
    }
    for (const QVariant &x : map.value("volumes").toList().mid(0, 64)) {
        const QVariantMap e = x.toMap();
        r.volumes.push_back({e.value("uid").toString(), e.value("input").toBool(),
                             listToChannels(e.value("before").toList()), listToChannels(e.value("after").toList())});
    }
    return r;
}

std::optional<AudioRoutingMemory> AudioRoutingMemory::load()
{
    const QVariant v = UserDefaults::standard().object(kKey);
    // A missing key, a value that is no map and an empty map all mean that nothing is remembered.
    // A saved memory is not mistaken for these, since toVariant writes its seven keys even when
    // their values are empty.
    if (!v.isValid() || v.toMap().isEmpty())
        return std::nullopt;
    return fromVariant(v.toMap());
}

void AudioRoutingMemory::save() const
{
    UserDefaults::standard().setObject(kKey, toVariant());
    UserDefaults::standard().synchronize();
}

void AudioRoutingMemory::clear()
{
    UserDefaults::standard().remove(kKey);
    UserDefaults::standard().synchronize();
}

} // namespace zv
