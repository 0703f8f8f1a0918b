#pragma once
// The system's audio devices as the routing centre uses them: the lists of input and output entries, the
// default input, output and system output, the default devices' volume, and the program's own aggregate
// and multi-output devices. Holds no state: every call reads the sound server (AudioSystem::shared()).
//
// Main thread only (its one user is the routing centre).
//
// Linux forms: a device's data sources are its ports; the default system (alert) output, which the server
// does not have, is the last real output the routing centre noted (rememberSystemDevice), else the
// default output. Volumes are 0.0 to 1.0 where 1.0 is the server's 100 %.
#include "audio/TDAudioDevice.h"

#include <QString>

#include <vector>

namespace zv {

// A sub-device of an aggregate or multi-output device, as given at creation.
struct TDSubDevice {
    QString uid;
    int channelsIn = 0;
    int channelsOut = 0;
};

class TDAudioDeviceCenter {
public:
    // One entry per data source of each device of that direction, in the server's order, the entries of
    // one device adjacent; nothing when the list cannot be read.
    std::optional<std::vector<TDAudioDevice>> inputDevices() const { return devices(true); }
    std::optional<std::vector<TDAudioDevice>> outputDevices() const { return devices(false); }
    std::optional<std::vector<TDAudioDevice>> devices(bool isInput) const;

    // The entry for the device's selected data source. Only entries of that device are considered; when
    // the selected source cannot be read or is not listed, the device's first entry.
    TDAudioDeviceRef deviceWithID(std::uint32_t deviceID, bool isInput) const;

    TDAudioDeviceRef selectedInputDevice() const;
    TDAudioDeviceRef selectedOutputDevice() const;
    TDAudioDeviceRef selectedSystemDevice() const;
    // Makes the entry the default of its direction, and selects its data source. Nothing (and no call to
    // the server) for no entry.
    void setSelectedInputDevice(const TDAudioDeviceRef &device) const;
    void setSelectedOutputDevice(const TDAudioDeviceRef &device) const;
    // Notes the uid as the system output (the alert output stand-in), kept in the user defaults.
    static void rememberSystemDevice(const QString &uid);

    // Volume of the default input/output: the mono channel or the front stereo pair (the first two
    // channels when there is no pair); the mean of the pair is read back; NaN when there is no default
    // device or no server. setOutputVolume above 0 also unmutes the default output.
    float setInputVolume(float volume) const { return volumeRoutine(true, volume); }
    float inputVolume() const;
    float outputVolume() const;
    float setOutputVolume(float volume) const;

    // The program's own devices. Answer the new device's id, 0 on failure ("Error: %d" on standard output).
    std::uint32_t createAggDevice(const std::vector<TDSubDevice> &subDevices, const QString &uid,
                                  const QString &master, const QString &name) const;
    std::uint32_t createMultOutputDevice(const std::vector<TDSubDevice> &subDevices, const QString &uid,
                                         const QString &master, const QString &name) const;
    // Replaces the whole sub-device list of an own device.
    bool updateForDeviceID(std::uint32_t deviceID, const std::vector<QString> &subDevices) const;

private:
    float volumeRoutine(bool isInput, float value) const;
    void setSelected(bool isInput, const TDAudioDeviceRef &device) const;
};

} // namespace zv
