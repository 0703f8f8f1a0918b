#pragma once
// A capture device that exists only in software, for tests and for trying the camera windows on a
// machine without a camera. Installed into the device registry through this API; it delivers frames
// of a known look (solid, in a colour that follows the frame number, see colorForFrame) at its own rate,
// and, when made with sound, a 1 kHz sine at half of full scale on both channels. Disconnecting it
// posts the registry's disconnect notification and ends its running sources with kCaptureDeviceLost,
// as unplugging a camera does; connecting it again posts the connect notification.
//
// Made muxed, it is one device for picture and sound, as a cabled phone is listed (it always has sound
// then). Made with an open error, its picture cannot be opened, as a camera of another user's group
// (kCaptureDeviceDenied) or one that another program holds (kCaptureDeviceBusy).
//
// The program installs the devices that the variable ZV_TEST_CAPTURE_DEVICES names (only the test
// environment sets it): a comma-separated list of "camera" (a picture device) and "cable" (a muxed device
// with sound), each optionally followed by ":<width>x<height>".
#include <QColor>
#include <QSize>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/capture/CaptureDevice.h"

namespace zv {

class TestCaptureDevice : public std::enable_shared_from_this<TestCaptureDevice> {
public:
    struct Options {
        QString uniqueID = QStringLiteral("zv-test-camera");
        QString name = QStringLiteral("Zorvane Test Camera");
        QSize size{640, 480};
        double fps = 30;
        bool withSound = false;
        bool muxed = false;
        int openError = 0;  // a CaptureErrorCode the picture's open() fails with; 0 opens
        bool connected = true;
        QString transportType = QString::fromLatin1(kTransportUSB);
    };
    // Makes the device and adds it to DeviceRegistry::shared().
    static std::shared_ptr<TestCaptureDevice> install(const Options &options);
    // Installs the devices ZV_TEST_CAPTURE_DEVICES names and keeps them for the life of the process;
    // nothing when it is not set. An entry it cannot read is logged and skipped.
    static void installFromEnvironment();
    // The options of one entry of that list ("camera", "cable:390x844"); nothing for an unknown one.
    static std::optional<Options> optionsForEntry(const QString &entry);
    ~TestCaptureDevice();

    const CaptureDevice &descriptor() const { return m_descriptor; }
    void connect();
    void disconnect();
    // Takes the device out of the registry (a disconnect first when connected).
    void uninstall();

    // The colour of frame n (0, 1, 2, ...) of every source of this kind.
    static QColor colorForFrame(long n);
    static constexpr double kToneHz = 1000;
    static constexpr float kToneAmplitude = 0.5f;

    struct Running;  // one open source; internal

private:
    explicit TestCaptureDevice(const Options &options);
    void lose();
    void track(const std::shared_ptr<Running> &run);
    Options m_options;
    CaptureDevice m_descriptor;
    std::mutex m_mutex;
    std::vector<std::weak_ptr<Running>> m_running;
    friend struct TestSources;
};

} // namespace zv
