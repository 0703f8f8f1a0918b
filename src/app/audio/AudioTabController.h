#pragma once
// The behaviour of the main window's Audio tab: the source menu and the capture session on the chosen
// source, sound on/off and volume, the level graph, and the sound-only recording with its clock, its set
// length and its end (the file moved into the audio folder under the date-pattern name, entered in the
// recent list and revealed in the file manager).
//
// The running-recordings mask belongs to the main controller: the tab tells it through
// soundRecordingChanged when bit 8 (sound only) is to be set or cleared. A start request is checked when
// it is carried out: a start while a recording runs (or is ending) does nothing, a stop while none runs
// does nothing, so two deferred start requests never become a start and a stop. Every start ends in the
// finish step, also one that fails at once, so bit 8 never stays set without a recording.
//
// Main thread only; the recorder's handlers and the clock's ticks arrive on the main thread.
#include "app/audio/AudioTabRules.h"
#include "services/devices/SoundSources.h"

#include <QObject>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class AppContext;
class AudioTabView;
class GeneralSettings;
class PopMenu;
class RecordTimer;
class VQAudioRecorder;

class AudioTabController : public QObject {
public:
    // On the program's settings, sound routing and sound devices (the context outlives the tab).
    AudioTabController(AudioTabView *view, const AppContext &context);
    ~AudioTabController() override;

    // --- ports, set by whoever embeds the tab ---
    std::function<void(bool running)> soundRecordingChanged;     // set / clear bit 8 of the mask
    std::function<void(std::uint64_t seconds)> updateRecordTime; // the status item's time of kind 8
    std::function<void()> recentListChanged;                     // rebuild Open Recent
    std::function<void(const QString &file)> revealInFileManager;
    std::function<void(const QString &event, const QVariantMap &properties)> postUsageEvent;
    // The routing centre: switch routing on (answers whether a loopback exists), provision the loopback,
    // and the capture device of an automatic source (1 microphone, 2 loopback, 3 aggregate).
    std::function<bool(int type)> configAudioForType;
    std::function<void()> installPlgins;
    std::function<std::optional<AudioCaptureDevice>(RecordAudioType type)> automaticDevice;
    std::function<std::vector<AudioCaptureDevice>()> listDevices;

    // The tab switch.
    void audioTabChosen();
    // Inputs came or went on the sound server: the list and the menu follow (the source itself changes
    // only while the Audio tab is shown and nothing records).
    void devicesChanged();
    void videoTabChosen();

    // The record button, the main menu: starts, or stops the running recording.
    void audioRecord();
    void startRecording();
    void stopRecording();
    void pauseAction();
    void pauseRecording();
    void resumeRecording();
    void durationControlAction();
    void setRecordDuration(std::int64_t seconds);
    std::int64_t recordDuration() const { return m_recordDuration; }

    // Sources.
    void setRecordType(RecordAudioType type);
    RecordAudioType recordType() const { return m_source.recordType; }
    void setAudioDevices(const std::vector<AudioCaptureDevice> &devices);
    void setAudioDevice(const std::optional<AudioCaptureDevice> &device);
    const std::optional<AudioCaptureDevice> &audioDevice() const { return m_source.audioDevice; }
    void updateAudioDevicesMenu();
    void settingAction();
    // The menu's selection (group index and the checked row's index in that group).
    void menuPicked(std::int64_t groupIndex, std::size_t checkedIndex);

    // Sound on/off and volume.
    void setAudioEnable(bool on);
    void audioVolumeAction();
    void sliderMoved(float value);
    const AudioVolume &volume() const { return m_volume; }

    bool isRecording() const { return m_isRecording; }
    bool isPausing() const { return m_isPausing; }
    VQAudioRecorder *audioRecorder() const { return m_recorder.get(); }
    PopMenu *settingMenu() const { return m_settingMenu.get(); }
    AudioTabView *view() const { return m_view; }

private:
    void makeRecorder();
    void setIsRecording(bool on);
    void setIsPausing(bool on);
    void tick();
    void finished(const QString &file);
    void resetTab();
    void applyCaptureVolume();

    AudioTabView *m_view;
    const AppContext &m_context;
    GeneralSettings &m_settings;
    std::unique_ptr<VQAudioRecorder> m_recorder;
    std::unique_ptr<RecordTimer> m_clock;
    std::unique_ptr<PopMenu> m_settingMenu;
    SoundSourceState m_source;
    AudioVolume m_volume;
    std::int64_t m_recordDuration = -1;
    bool m_isRecording = false;
    bool m_isPausing = false;
    bool m_stopRequested = false;
    bool m_audioTabShown = false;
    std::uint64_t m_deviceObserver = 0;
};

} // namespace zv
