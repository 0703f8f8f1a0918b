#pragma once
// A capture device that exists only in software, for tests and for trying the camera windows on a
// machine without a camera. Installed into the device registry through this API; it delivers frames
// of a known look (solid, in a colour that follows the frame number, see colorForFrame) at its own rate,
// and, when made with sound, a 1 kHz sine at half of full scale on both channels. Disconnecting it
// posts the registry's disconnect notification and ends its running sources with kCaptureDeviceLost,
// as unplugging a camera does; connecting it again posts the connect notification.
#include <QColor>
#include <QSize>
#include <QString>

#include <memory>
#include <mutex>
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
        bool connected = true;
        QString transportType = QString::fromLatin1(kTransportUSB);
    };
    // Makes the device and adds it to DeviceRegistry::shared().
    static std::shared_ptr<TestCaptureDevice> install(const Options &options);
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
