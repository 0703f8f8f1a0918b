/*
 * Turns the known sound sources into menu rows and a clicked row back into a source choice, and
 * keeps the volume rules and the clock text. A pick is read by position alone, so it needs the
 * same state the menu was built from: with plugKey set, group 0 is the automatic one and the
 * devices are group 1; without it the devices are group 0.
 */
#include "app/audio/AudioSourceMenu.h"

#include "platform/core/Strings.h"

namespace zv {

MenuItems audioSourceMenuItems(const AudioSourceState &state)
{
    MenuItems items;
    const QString title = localized("Audio Sources") + QStringLiteral(" (%1)");
    if (state.plugKey) {
        const QString suffix =
            state.hasLoopback ? QString() : QStringLiteral(" (%1)").arg(localized("needs setup"));
        const char *rows[] = {"Microphone", "System Sound", "System Sound & Microphone"};
        MenuItems automatic;
        // Row i stands for record type i + 1; audioSourcePick relies on this order when it turns
        // the index back into a type.
        for (int i = 0; i < 3; ++i)
            automatic.push_back(itemForTitle(localized(rows[i]) + suffix, state.recordType == i + 1));
        items.push_back(groupForGroupTitle(title.arg(localized("Auto")), automatic));
    }
    MenuItems devices;
    for (const AudioCaptureDevice &d : state.audioDevices)
        devices.push_back(itemForTitle(d.localizedName, !isAutomaticType(state.recordType) && state.audioDevice &&
                                                            d.uniqueID == state.audioDevice->uniqueID));
    items.push_back(groupForGroupTitle(title.arg(localized("More")), devices));
    return items;
}

AudioSourcePick audioSourcePick(const AudioSourceState &state, std::int64_t groupIndex, std::size_t checkedIndex)
{
    AudioSourcePick pick;
    if (groupIndex == 0 && state.plugKey) {
        if (!state.hasLoopback) {
            pick.kind = AudioSourcePick::InstallPlugins;
        } else if (checkedIndex < 3) {
            pick.kind = AudioSourcePick::Automatic;
            pick.recordType = int(checkedIndex) + 1;
        }
        return pick;
    }
    // Any group but the automatic one is read as the device list; an index past its end leaves the
    // kind at Nothing.
    if (checkedIndex < state.audioDevices.size()) {
        pick.kind = AudioSourcePick::Device;
        pick.device = state.audioDevices[checkedIndex];
    }
    return pick;
}

void AudioVolume::toggle()
{
    audioEnable = !audioEnable;
    if (!audioEnable) {
        // With the slider at 0.6, off stores 0.6 and shows 0, and the next toggle shows 0.6 again.
        latestVolume = slider;
        slider = 0;
    } else {
        slider = latestVolume;
    }
}

void AudioVolume::sliderMoved(float v)
{
    slider = v;
    if (double(v) <= 0.001 && audioEnable)
        audioEnable = false;
    else if (double(v) > 0.001 && !audioEnable)
        audioEnable = true;
}

QString audioRecordTimeText(std::uint64_t s)
{
    // 3725 seconds give 01:02:05; from 100 hours on the first field grows wider.
    return QString::asprintf("%02lu:%02lu:%02lu", (unsigned long)(s / 3600), (unsigned long)(s % 3600 / 60),
                             (unsigned long)(s % 60));
}

} // namespace zv
