// The settings of the camera and cabled-device windows: the sound switch and slider, the settings menu
// with the device lists and the quality, device changes, and the cable's readiness, fitting and format
// changes.
#include "devices/camera/DeviceWindowModel.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Strings.h"

#include <algorithm>

namespace zv {

namespace {

// Two empty choices count as the same device. Only ids are compared, so a device whose other
// properties changed still counts as the one already chosen.
bool sameDevice(const std::optional<CaptureDevice> &a, const std::optional<CaptureDevice> &b)
{
    return a.has_value() == b.has_value() && (!a || a->uniqueID == b->uniqueID);
}

// An empty choice is never listed, which makes updateSettingMenu() try the default again whenever
// no device is chosen.
bool listed(const std::vector<CaptureDevice> &list, const std::optional<CaptureDevice> &d)
{
    return d && std::any_of(list.begin(), list.end(), [&](const CaptureDevice &e) { return e.uniqueID == d->uniqueID; });
}

} // namespace

// --- sound controls ---

void DeviceWindowModel::setAudioEnable(bool on) { m_look.audioEnable = on; }

// Without an engine the level lives only in m_look.volume. The channel count is asked of the
// engine each time, so no channel number is kept across sessions.
void DeviceWindowModel::applyVolumes(float value)
{
    if (!m_engine)
        return;
    for (unsigned i = 0; i < m_engine->audioChannelCount(); ++i)
        m_engine->setVolume(value, i);
}

// The switch flips first, so the test below sees the new state. Switching off at 0.6 stores 0.6 in
// m_latestVolume and shows 0; switching on again restores 0.6. The level must be stored before it
// is zeroed.
void DeviceWindowModel::audioVolumeAction()
{
    if (m_closed || !m_look.volumeEnabled)
        return;
    setAudioEnable(!m_look.audioEnable);
    if (m_look.audioEnable) {
        m_look.volume = m_latestVolume;
    } else {
        m_latestVolume = m_look.volume;
        m_look.volume = 0;
    }
    applyVolumes(m_look.volume);
    changed();
}

// Keeps the switch in step with the slider: 0.0005 lies under the 0.001 threshold, so it turns the
// sound off and the engine gets exactly 0, while 0.3 turns it on again. m_latestVolume is left
// alone here.
void DeviceWindowModel::sliderMoved(float v)
{
    if (m_closed)
        return;
    m_look.volume = v;
    if (v < 0.001f && m_look.audioEnable)
        setAudioEnable(false);
    else if (v >= 0.001f && !m_look.audioEnable)
        setAudioEnable(true);
    if (m_audioDevice)
        applyVolumes(m_look.audioEnable ? v : 0.0f);
    changed();
}

// --- the settings menu ---

void DeviceWindowModel::settingAction()
{
    if (m_closed)
        return;
    m_look.menuVisible = !m_look.menuVisible;
    changed();
}

void DeviceWindowModel::menuHidden()
{
    // A menu the model has already marked hidden causes no second round of changed() when its
    // hiding is reported back.
    if (!m_look.menuVisible)
        return;
    m_look.menuVisible = false;
    changed();
}

void DeviceWindowModel::menuPicked(std::int64_t group, std::size_t row)
{
    if (m_closed || !m_look.menuEditEnable)
        return;
    // The cable's menu closes before the pick is carried out; the camera's stays open.
    if (!camera()) {
        m_look.menuVisible = false;
        changed();
    }
    // The row is resolved against the stored lists the menu was built from, not against a new
    // query, so its index still fits them if devices changed in between.
    const SettingPick pick = settingPick(m_kind, group, row, m_videoDevices.size(), m_audioDevices.size(),
                                         ScreenRecorder::useHignQuality());
    switch (pick.kind) {
    case SettingPick::VideoDevice:
        // A negative index stands for no particular row and falls back to the default device.
        setVideoDevice(pick.index >= 0 ? std::optional<CaptureDevice>(m_videoDevices[std::size_t(pick.index)])
                                       : m_lists.defaultVideoDevice());
        break;
    case SettingPick::AudioDevice: setAudioDevice(m_audioDevices[std::size_t(pick.index)]); break;
    case SettingPick::Quality: setExportQuality(pick.quality); break;
    case SettingPick::Nothing: break;
    }
}

void DeviceWindowModel::setExportQuality(int quality)
{
    m_exportQuality = quality;
    if (m_engine && m_engine->quality() != quality)
        m_engine->setQuality(quality);
    updateSettingMenu();
}

void DeviceWindowModel::refreshLists()
{
    m_videoDevices = m_lists.allVideoDevices();
    m_audioDevices = m_lists.allAudioDevices();
}

// Works on the stored lists, so refreshLists() has to run first when devices may have changed.
// Replacement devices are chosen before the menu input is filled, so that the menu shows the new
// choice.
void DeviceWindowModel::updateSettingMenu()
{
    if (m_closed)
        return;
    // A chosen device stays while it is listed. A recording keeps its devices until it ends, and a
    // window that is ending starts nothing on another device.
    const bool mayChoose = !m_look.isRecording && !m_stopping && !m_ending && !m_finished;
    if (mayChoose && !listed(m_audioDevices, m_audioDevice))
        setAudioDevice(m_lists.defaultAudioDevice());
    if (mayChoose && !listed(m_videoDevices, m_videoDevice))
        setVideoDevice(m_lists.defaultVideoDevice());
    SettingMenuInput in;
    in.kind = m_kind;
    in.videoDevices = m_videoDevices;
    in.audioDevices = m_audioDevices;
    in.videoDevice = m_videoDevice ? m_videoDevice->uniqueID : QString();
    in.audioDevice = m_audioDevice ? m_audioDevice->uniqueID : QString();
    in.exportQuality = m_exportQuality;
    in.qualityOffered = ScreenRecorder::useHignQuality();
    m_look.menuItems = settingMenuItems(in);
    // Advances only when the items are rebuilt, not on other look changes such as a slider move.
    // The window passes it to showMenu() along with the items.
    ++m_look.menuGeneration;
    if (!camera())
        m_look.menuVisible = false;
    changed();
}

void DeviceWindowModel::setVideoDevice(const std::optional<CaptureDevice> &device)
{
    if (m_closed || m_look.isRecording || m_stopping)
        return;
    std::optional<CaptureDevice> d = device;
    // A camera window replaces an empty choice with the default and stops if nothing changes. A
    // cable window accepts an empty choice, even a repeated one, and goes on to clear its state.
    if (camera()) {
        if (!d)
            d = m_lists.defaultVideoDevice();
        if (sameDevice(d, m_videoDevice))
            return;
    } else if (d && sameDevice(d, m_videoDevice)) {
        return;
    }
    m_videoDevice = d;
    m_look.title = recordByTitle(m_kind, m_videoDevice);
    if (camera())
        m_view.setWindowsMenuTitle(m_look.title);
    else
        setDidConnect(m_didConnect);
    changed();
    if (!m_engine)
        return; // before start only the choice and the title change
    if (!m_videoDevice) {
        // No device left: the old session cannot record, so it ends and the record button with it.
        m_engine->stopSession();
        m_look.recordEnabled = m_look.touchRecordEnabled = false;
        // A null image replaces the last picture of the device that is gone.
        m_view.showFrame(QImage());
        changed();
        return;
    }
    startSession();
    // The camera's size is known from its device entry. The cable's comes later from the engine,
    // through resetSize().
    if (camera())
        m_view.fitToPicture(m_videoDevice->videoSize());
}

// A camera's sound input is part of its session, so a change restarts the session. For a cable
// only the choice and the volume control change here, and this is allowed even during a recording.
void DeviceWindowModel::setAudioDevice(const std::optional<CaptureDevice> &device)
{
    if (m_closed || sameDevice(device, m_audioDevice))
        return;
    if (camera() && (m_look.isRecording || m_stopping))
        return; // the running recording keeps its sound input
    m_audioDevice = device;
    if (camera()) {
        m_look.volumeEnabled = m_audioDevice.has_value();
        changed();
        if (m_engine && m_videoDevice) {
            startSession();
            m_view.fitToPicture(m_videoDevice->videoSize());
        }
        return;
    }
    m_look.volumeEnabled = m_audioDevice.has_value() && !m_look.isRecording;
    changed();
}

void DeviceWindowModel::devicesChanged(const QString &disconnectedID)
{
    if (m_closed || m_finished)
        return;
    // The cable's own device gone: the window ends (a running recording stops and hands its result on).
    if (!camera() && !disconnectedID.isEmpty() && m_videoDevice && !m_ending) {
        // Asks for a new list because m_videoDevices still holds the state before the change. The
        // id only says that something went away; the window ends only if its own device is
        // missing.
        const auto now = m_lists.allVideoDevices();
        if (!listed(now, m_videoDevice))
            exit();
    }
    // exit() may already have finished the window, and then its lists and menu are left alone.
    if (m_finished)
        return;
    refreshLists();
    // updateSettingMenu() does not replace devices while a recording runs or stops, so the flag
    // notes that the lists changed meanwhile.
    if (m_look.isRecording || m_stopping)
        m_listsStale = true;
    updateSettingMenu();
}

// --- cable ---

bool DeviceWindowModel::deviceConnected(const std::optional<CaptureDevice> &device) const
{
    return listed(m_lists.allVideoDevices(), device);
}

// Controls go live only if the flag is set, a device is chosen and a new query still lists it.
// setVideoDevice() passes the stored flag back in to work this out for a new device. While a
// recording is stopping, the record buttons keep their state.
void DeviceWindowModel::setDidConnect(bool connected)
{
    m_didConnect = connected;
    const bool live = m_videoDevice && deviceConnected(m_videoDevice) && connected;
    m_look.volumeEnabled = live && m_audioDevice.has_value() && !m_look.isRecording;
    if (!m_stopping) {
        m_look.recordEnabled = live;
        m_look.touchRecordEnabled = m_look.recordEnabled;
    }
    m_look.timeEnabled = live;
    changed();
}

void DeviceWindowModel::resetSize()
{
    if (!m_engine || camera())
        return;
    const QSize s = m_engine->videoSize();
    if (s == m_videoSize)
        return;
    // Stored even when empty, so the same size coming back after an empty one counts as a change
    // and enables the controls again.
    m_videoSize = s;
    if (s.width() <= 0 || s.height() <= 0)
        return;
    setDidConnect(true);
    const auto size = cableFitSize(s, m_view.mainScreenVisible());
    if (!size)
        return;
    // A window that is ending is not shown again.
    if (!m_ending && !m_finished)
        m_view.placeAtTop(*size);
    m_view.setWindowsMenuTitle(localized("Record iOS Device"));
    // Comes after setDidConnect(), which enabled recording from the connection alone; the engine's
    // own answer replaces that.
    if (!m_stopping) {
        m_look.recordEnabled = m_engine->canStartRecord();
        m_look.touchRecordEnabled = m_look.recordEnabled;
    }
    changed();
}

void DeviceWindowModel::formatDescriptionChange()
{
    resetSize();
    m_look.previewOpacity = 0;
    changed();
    // Remembers which size this hiding belongs to. If the picture turns from size A to B before
    // the time is up, A's callback finds B and leaves the showing to B's.
    const QSize at = m_frameSize;
    after(kFormatHideSeconds, [this, at] {
        // A later change restarts the second.
        if (at != m_frameSize)
            return;
        m_look.previewOpacity = 1;
        changed();
    });
}

void DeviceWindowModel::frameArrived(const QImage &frame)
{
    // The cable's picture format is known from its pictures: a first picture, or one of another size,
    // is a format change.
    if (!camera() && frame.size() != m_frameSize) {
        // Stored before the call, because formatDescriptionChange() reads it for its delayed
        // check.
        m_frameSize = frame.size();
        formatDescriptionChange();
    }
    // Frames are passed on even while the preview is transparent, so the current picture is there
    // when it reappears.
    m_view.showFrame(frame);
}

// A camera's size is available before any session runs, a cable's only once there is an engine. An
// empty size means it is not known.
QSize DeviceWindowModel::pictureSize() const
{
    if (camera())
        return m_videoDevice ? m_videoDevice->videoSize() : QSize();
    return m_videoDevice && m_engine ? m_engine->videoSize() : QSize();
}

} // namespace zv
