/*
 * Answers queries about an entry by fetching the sound server's device list for its direction and
 * picking the record with its id. The getters go through info(), so two calls in a row may see
 * different states; take one info() result when values must agree. The setters pass direction and
 * id straight to AudioSystem, without that lookup.
 */
#include "audio/TDAudioDevice.h"

#include "platform/sound/AudioSystem.h"

namespace zv {

std::optional<TDAudioDevice> TDAudioDevice::initWithAudioDeviceID(std::uint32_t deviceID, std::uint32_t source,
                                                                  bool isInput)
{
    if (deviceID == 0)
        return std::nullopt;
    return TDAudioDevice(deviceID, source, isInput);
}

std::optional<AudioDeviceInfo> TDAudioDevice::info() const
{
    const auto list = AudioSystem::shared().devices(m_isInput);
    // An unreadable list and an id not in it give the same empty result.
    if (!list)
        return std::nullopt;
    for (const AudioDeviceInfo &d : *list)
        if (d.id == m_id)
            return d;
    return std::nullopt;
}

QString audioDeviceDisplayName(const QString &deviceName, const QString &sourceName, std::size_t sourceCount,
                               std::uint32_t transport)
{
    // Device "Desk" with source "Line": two sources give "Desk: Line", a single one gives "Line",
    // or "Desk: Line" over AirPlay.
    if (!sourceName.isEmpty() && sourceName != deviceName) {
        if (sourceCount > 1 || transport == Transport::AirPlay)
            return QStringLiteral("%1: %2").arg(deviceName, sourceName);
        return sourceName;
    }
    return sourceName.isEmpty() ? deviceName : sourceName;
}

QString TDAudioDevice::name() const
{
    const auto d = info();
    if (!d)
        return {};
    QString sourceName;
    // Source 0 names no port; a code the device no longer lists also leaves sourceName empty, so
    // the device name is shown.
    if (m_source != 0) {
        for (const AudioPort &p : d->ports)
            if (p.code == m_source)
                sourceName = p.description;
    }
    return audioDeviceDisplayName(d->name, sourceName, d->ports.size(), d->transport);
}

QString TDAudioDevice::coreAudioDeviceUID() const
{
    const auto d = info();
    return d ? d->uid : QString();
}

std::uint32_t TDAudioDevice::coreAudioTransportType() const
{
    const auto d = info();
    return d ? d->transport : 0;
}

// The port active on the server now, which can differ from m_source, the port this entry stands
// for.
std::uint32_t TDAudioDevice::selectedCoreAudioSourceType() const
{
    const auto d = info();
    return d ? d->activePort : 0;
}

bool TDAudioDevice::isMuted() const
{
    const auto d = info();
    return d && d->muted;
}

bool TDAudioDevice::setMuted(bool muted) const { return AudioSystem::shared().setMuted(m_isInput, m_id, muted); }

std::vector<std::uint32_t> TDAudioDevice::channelVolumes() const
{
    const auto d = info();
    return d ? d->volume : std::vector<std::uint32_t>{};
}

bool TDAudioDevice::setChannelVolumes(const std::vector<std::uint32_t> &volumes) const
{
    return AudioSystem::shared().setVolume(m_isInput, m_id, volumes);
}

// 0 does not imply operator==: different entries can share a name. Each comparison looks both
// names up anew.
int TDAudioDevice::compare(const TDAudioDevice &o) const
{
    const int c = QString::compare(name(), o.name(), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QString TDAudioDevice::description() const
{
    return QStringLiteral("<TDAudioDevice: %1 (%2) %3/%4>")
        .arg(name())
        .arg(m_id)
        .arg(fourCCString(coreAudioTransportType()), fourCCString(m_source));
}

} // namespace zv
