#pragma once
// The system-sound routing centre. To record what the computer plays while the user still hears it, it
// keeps two devices of its own on the sound server, built from the user's real devices and the loopback
// device (an output that hands what is played to it back as an input):
//   - the multi-output device "~:Veltrin_StackedOutput:0": plays to the real output and the loopback;
//   - the aggregate input "~:Veltrin_Aggregate:0": the real input mixed with the loopback's input side.
// configAudioForType makes the multi-output device the default output (and the real input the default
// input) and keeps it so with a 0.5 s check on what the server's events showed; resetAudioConfig puts
// the user's devices back.
//
// The user's side is kept safe:
//   - the program's own devices, the loopback and the monitors of outputs are never taken for the user's
//     real input or output;
//   - choosing devices changes nothing; only configAudioForType unmutes (the real output, the real input
//     and the loopback) and sets the input volume to 100 %, and resetAudioConfig puts back each mute and
//     volume it changed (unless the user changed it again meanwhile);
//   - what must be restored is written to the user defaults before anything changes; restoring goes by
//     UID, with the current real device as the fallback when the remembered one is gone; a start after a
//     run that did not restore (killed, crashed) restores first;
//   - the aggregate input holds the microphone open on this server, so it exists only while routing is
//     in force: configAudioForType builds it, resetAudioConfig removes it;
//   - defaultCenter registers a shutdown hook: a normal quit, SIGTERM/SIGINT/SIGHUP or an escaping
//     exception restore the devices and remove the aggregate and multi-output devices (the loopback stays,
//     as an installed driver would).
//
// Main thread only. The device reports that the two real-device choices start run on their own queues
// (AudioDeviceReport.h).
#include "audio/AudioRoutingMemory.h"
#include "audio/TDAudioDeviceCenter.h"
#include "platform/core/Dispatch.h"
#include "platform/sound/AudioSystem.h"

#include <QString>

#include <functional>
#include <optional>

namespace zv {

class AutoAudioCenter {
public:
    static inline const QString kAggregateUID = QStringLiteral("~:Veltrin_Aggregate:0");
    static inline const QString kMultiOutputUID = QStringLiteral("~:Veltrin_StackedOutput:0");

    // The program's one centre, made on first use (restoring what an earlier run left routed).
    static AutoAudioCenter &defaultCenter();
    // Tests make centres of their own; the program uses defaultCenter().
    AutoAudioCenter();
    ~AutoAudioCenter();
    AutoAudioCenter(const AutoAudioCenter &) = delete;
    AutoAudioCenter &operator=(const AutoAudioCenter &) = delete;

    const TDAudioDeviceCenter &deviceCenter() const { return m_deviceCenter; }
    // The user's devices remembered when routing went on: their UIDs (ids last only one connection).
    QString originInputID() const { return m_memory.originInputUID; }
    QString originOutputID() const { return m_memory.originOutputUID; }
    QString originSystemID() const { return m_memory.originSystemUID; }
    std::optional<QString> defaultInputUID() const { return m_defaultInputUID; }
    std::optional<QString> defaultOutputUID() const { return m_defaultOutputUID; }
    bool isAutoMode() const { return m_isAutoMode; }
    const RepeatingTimer &checkTimer() const { return m_checkTimer; }
    QString selectInputUID() const { return m_memory.selectInputUID; }
    QString selectOutputUID() const { return m_memory.selectOutputUID; }

    // Switches routing on; answers whether a loopback device exists. type is not used (callers pass 0).
    bool configAudioForType(int type);
    // Switches routing off and puts the user's devices back; nothing while routing is off.
    void resetAudioConfig();
    // The 0.5 s check: makes the multi-output device the default output again when it no longer is,
    // brings back own devices that are gone, and tells when the system sound cannot be recorded. It goes
    // by what the server's events last showed (deviceUpdate) and asks the server nothing while all is in
    // order: the timer runs on the main thread.
    void checkAudioSetting();
    // A device came or went, or the sound server came back after a restart: bring back the program's
    // own devices that went away (the loopback always once installed; the multi-output and the
    // aggregate, with their parts, while routing is in force), rebuild what no longer matches the real
    // devices, then check.
    void deviceUpdate();
    // Told (main thread) when routing is in force and the system sound cannot be recorded any more: the
    // sound server went away, or one of the program's devices is gone and could not be made again. Once
    // per loss; again only after everything was back.
    std::function<void()> systemSoundMissingHander;
    void updateAggDevices();

    // The user's real input and output (nothing when only the program's or virtual devices are there).
    // Each call starts the usage report of the list it looked at.
    TDAudioDeviceRef defaultInputDevice();
    TDAudioDeviceRef defaultOutputDevice();
    // The loopback output device: "BlackHole 16ch", else "Soundflower (2ch)", else "Soundflower (64ch)",
    // else the program's own "Zorvane Loopback".
    TDAudioDeviceRef plugDevice();
    // The centre's devices, built first when missing.
    TDAudioDeviceRef aggregateDevice();
    TDAudioDeviceRef multOutputDevice();
    TDAudioDeviceRef createAggregateDevice();
    TDAudioDeviceRef createMultOutputDevice();
    TDAudioDeviceRef deviceWithID(std::uint32_t deviceID, bool isInput) const;
    TDAudioDeviceRef deviceWithUID(const QString &uid, bool isInput) const;

    // Provisions the loopback device (a null sink of the program; nothing is downloaded) and opens the
    // help page about it when its address is set ("kMakerWebSiteKey"). A request while one runs is ignored.
    static void installPlgins();
    // What the shutdown hook does: resetAudioConfig, then remove the aggregate and multi-output devices.
    void shutdown();

private:
    // The entry of the device's selected port, for the device of that UID (so that making it the default
    // does not switch its port).
    TDAudioDeviceRef entryForUID(const QString &uid, bool isInput) const;
    bool isUsersDevice(const QString &uid, const QString &name) const;
    void rememberMuteAndUnmute(const TDAudioDeviceRef &device);
    void restoreMutesAndVolumes();
    void restoreFromEarlierRun();
    void noteSystemOutput();
    // Reads what the checks go by from the server: on its events, and around the centre's own changes.
    void lookAtServer();
    bool ownDevicesMissing() const;
    void restoreOwnDevices();
    void setDefaultOutputBack();
    void noteSystemSound();

    // What the server showed when last looked at.
    struct ServerView {
        bool available = false;
        std::uint64_t connections = 0;
        std::optional<QString> defaultOutput; // nothing when it could not be read
        bool loopback = false, multi = false, aggregate = false;
        std::size_t aggregateFeeds = 0; // sub-devices the aggregate input is fed from now
    };

    TDAudioDeviceCenter m_deviceCenter;
    AudioRoutingMemory m_memory;
    std::optional<QString> m_defaultInputUID, m_defaultOutputUID;
    bool m_isAutoMode = false;
    RepeatingTimer m_checkTimer;
    AudioSystem::ObserverToken m_observer = 0;
    double m_lastRestore = -1e9; // main clock seconds of the last attempt to bring devices back
    bool m_toldMissing = false;
    bool m_multiStale = false; // the multi-output still plays into a loopback that was replaced
    ServerView m_view;
    bool m_serverWasAway = false; // connected anew since routing went on: its devices went with the server
};

} // namespace zv
