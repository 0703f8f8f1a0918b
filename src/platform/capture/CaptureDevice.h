#pragma once
// A capture device as the recorder sees it: a camera (V4L2), a sound input (a PulseAudio source), or the
// test device. Plain data, copied freely; the registry (DeviceRegistry) knows how to open it.
#include <QSize>
#include <QString>

#include <vector>

namespace zv {

// Transport types, as four-character codes.
inline constexpr const char *kTransportUSB = "usb ";
inline constexpr const char *kTransportBuiltIn = "bltn";
inline constexpr const char *kTransportVirtual = "virt";

struct CaptureDevice {
    QString uniqueID;       // stable while the device is plugged in: udev serial/path, source name
    QString localizedName;  // for menus
    bool hasVideo = false;
    bool hasAudio = false;
    bool muxed = false;     // picture and sound from one device (no such device exists on Linux)
    QString transportType = QString::fromLatin1(kTransportBuiltIn);
    bool connected = true;
    QSize activeFormatSize;            // the size the device delivers now; empty when not known yet
    std::vector<QSize> formatSizes;    // every picture size it offers, in the order it lists them

    bool isValid() const { return !uniqueID.isEmpty(); }
    bool carriesVideo() const { return hasVideo || muxed; }
    bool carriesAudio() const { return hasAudio || muxed; }
    // The active format's size; else that of the first listed format; else an empty size.
    QSize videoSize() const;
};

} // namespace zv
