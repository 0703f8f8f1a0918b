// The controls of the mirrored-device window: the connection's display, the sound switch and its slider
// (they set how loud the preview plays; the recording keeps the sender's sound as it came), the quality
// menu (1080P or 720P), and the title strip and control bar that follow the pointer.
#include "devices/air/AirDeviceWindowModel.h"

#include "platform/core/Strings.h"

namespace zv {

namespace {

const QStringList kQualityTitles{QStringLiteral("1080P"), QStringLiteral("720P")};

} // namespace

void AirDeviceWindowModel::setDidConnect(bool connected)
{
    m_didConnect = connected;
    m_look.placeholderShown = !connected;
    m_look.previewShown = connected;
    m_look.volumeEnabled = !isRecording();
    m_look.recordEnabled = !m_isProcessing;
    m_look.touchRecordEnabled = m_look.recordEnabled;
    m_look.timeEnabled = connected;
    changed();
}

void AirDeviceWindowModel::setAudioEnable(bool on)
{
    m_look.audioEnable = on;
    applyGain();
}

void AirDeviceWindowModel::applyGain() { m_playback.setGain(m_look.audioEnable ? m_look.volume : 0.0f); }

void AirDeviceWindowModel::sliderMoved(float value)
{
    if (m_closed || !m_look.volumeEnabled)
        return;
    m_look.volume = std::clamp(value, 0.0f, 1.0f);
    if (m_look.volume < 0.001f && m_look.audioEnable)
        m_look.audioEnable = false;
    else if (m_look.volume >= 0.001f && !m_look.audioEnable)
        m_look.audioEnable = true;
    applyGain();
    changed();
}

void AirDeviceWindowModel::audioVolumeAction()
{
    if (m_closed || !m_look.volumeEnabled)
        return;
    if (!m_look.audioEnable) {
        m_look.volume = m_latestVolume;
    } else {
        m_latestVolume = m_look.volume;
        m_look.volume = 0.0f;
    }
    setAudioEnable(!m_look.audioEnable);
    changed();
}

void AirDeviceWindowModel::setExportQuality(int quality)
{
    m_exportQuality = quality;
    updateSettingMenu();
}

void AirDeviceWindowModel::updateSettingMenu()
{
    // 4K is not offered here.
    m_look.menuItems = {groupForGroupTitle(localized("Quality"), MenuItems{itemForTitle(kQualityTitles[0], m_exportQuality == 1),
                                                                           itemForTitle(kQualityTitles[1], m_exportQuality == 2)})};
    ++m_look.menuGeneration;
    m_look.menuVisible = false;
    changed();
}

void AirDeviceWindowModel::settingAction()
{
    if (m_closed)
        return;
    m_look.menuVisible = !m_look.menuVisible;
    if (m_look.menuVisible)
        m_look.barsShown = true;
    changed();
}

void AirDeviceWindowModel::menuPicked(std::int64_t group, std::size_t row)
{
    if (m_closed || !m_look.menuEditEnable)
        return;
    m_look.menuVisible = false;
    changed();
    if (group == 0 && row < std::size_t(kQualityTitles.size()))
        setExportQuality(int(row) + 1);
}

void AirDeviceWindowModel::menuHidden()
{
    if (m_closed || !m_look.menuVisible)
        return;
    m_look.menuVisible = false;
    changed();
}

void AirDeviceWindowModel::hideSettings()
{
    m_look.barsShown = false;
    m_look.menuVisible = false;
    changed();
}

void AirDeviceWindowModel::pointerMoved(bool inside)
{
    if (m_closed)
        return;
    m_pointerInside = inside;
    // Shown while the pointer is over the window or the menu is open; in full screen they go 3 s after
    // the pointer last moved.
    const bool shown = inside || m_look.menuVisible;
    if (shown != m_look.barsShown) {
        m_look.barsShown = shown;
        changed();
    }
    if (m_isFullScreen) {
        if (m_barsHide)
            Dispatch::cancel(m_barsHide);
        m_barsHide = after(kFullScreenBarsHide, [this] {
            m_barsHide = 0;
            hideSettings();
        });
    }
}

void AirDeviceWindowModel::setFullScreen(bool fullScreen)
{
    m_isFullScreen = fullScreen;
    if (!fullScreen && m_barsHide) {
        Dispatch::cancel(m_barsHide);
        m_barsHide = 0;
    }
    pointerMoved(m_pointerInside || fullScreen);
}

} // namespace zv
