#pragma once
// An audio capture device: every input of the sound server (microphones, line inputs, the monitors of
// outputs, the program's aggregate input), known by its unique id, the server name of the input, which is
// what AudioRecordStream::start takes. The capture engine and the audio-only recorder record from these.
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zv {

struct AudioCaptureDevice {
    QString uniqueID;
    QString localizedName;
    std::uint32_t transportType = 0;
    bool operator==(const AudioCaptureDevice &) const = default;

    // The inputs present now, in the server's order; empty without a server.
    static std::vector<AudioCaptureDevice> devices();
    static std::optional<AudioCaptureDevice> deviceWithUniqueID(const QString &uniqueID);
};

} // namespace zv
