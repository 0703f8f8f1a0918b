#pragma once
// Usage reports of the audio devices the routing centre looked at: one event per device that is neither
// recognised nor filtered, once per user. The devices already reported are kept in the user defaults
// under "Input-Devices" (capture devices) and "Output-Devices" (output entries), each element
// {"name", "UID", "TransportType"}; for an output entry "TransportType" holds its data-source code.
//
// Threads: report*() may be called on any thread; they read what they need from the devices at once and
// queue the rest on one serial queue per direction, so that reports of one direction run one after
// another, each reading the list the previous one stored (no event twice, no element lost). Recognised
// and filtered devices are neither reported nor listed. Without a started analytics client nothing is
// sent or stored, so the device is reported on a later pass.
#include "audio/AudioCaptureDevice.h"
#include "audio/TDAudioDevice.h"

#include <QVariantList>

#include <vector>

namespace zv {

class AudioDeviceReport {
public:
    static QVariantList cacheInputAudioDevices();
    static void setCacheInputAudioDevices(const QVariantList &devices);
    static QVariantList cacheOutputAudioDevices();
    static void setCacheOutputAudioDevices(const QVariantList &devices);

    static void reportInputDevices(const std::vector<AudioCaptureDevice> &devices);
    static void reportOutputDevices(const std::vector<TDAudioDevice> &devices);
    // Waits until every report queued so far has run (tests, shutdown).
    static void waitForReports();

    // One device as a report sees it.
    struct Entry {
        QString name;
        QString uid;
        int transportType = 0;
        bool skip = false; // recognised or filtered
    };
    static void reportEntries(bool isInput, const std::vector<Entry> &entries);
};

} // namespace zv
