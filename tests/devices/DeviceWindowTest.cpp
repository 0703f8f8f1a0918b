// The camera and cabled-device windows themselves, on the real engine with the software test devices:
// the live picture, the permission notice of a camera that cannot be opened, a camera unplugged while
// recording, and what closing leaves behind.
#include "devices/camera/CameraRecorderWindow.h"
#include "devices/camera/DeviceNotice.h"
#include "devices/camera/DeviceRecorderWindow.h"
#include "devices/common/DeviceControlBar.h"
#include "devices/common/FrameView.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/capture/TestCaptureDevice.h"
#include "platform/core/NotificationCenter.h"
#include "services/windows/WindowMenu.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "ui/alerts/ErrorAlertView.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace zv {
namespace {

// Which of the test device's colours a pixel shows; -1 for none.
int paletteIndex(QRgb p)
{
    for (int i = 0; i < 4; ++i) {
        const QColor c = TestCaptureDevice::colorForFrame(i);
        if (std::abs(qRed(p) - c.red()) <= 8 && std::abs(qGreen(p) - c.green()) <= 8 && std::abs(qBlue(p) - c.blue()) <= 8)
            return i;
    }
    return -1;
}

struct Completion {
    int calls = 0;
    QString video;
    MaybeError error;
};

class DeviceWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (window) {
            window->close();
            delete window;
        }
        if (device)
            device->uninstall();
    }
    // The lists of the machine, with the test device the only picture source of its kind.
    void open(DeviceWindowKind kind, TestCaptureDevice::Options o)
    {
        device = TestCaptureDevice::install(o);
        const QString folder = dir.filePath("Video");
        auto engine = [folder] { return makeDeviceCaptureEngine(folder); };
        if (kind == DeviceWindowKind::Camera)
            window = CameraRecorderWindow::window(DeviceLists::machine(kind), engine);
        else
            window = DeviceRecorderWindow::window(DeviceLists::machine(kind), engine);
        window->complention = [this](const QString &v, const QString &, const MaybeError &e) {
            ++done.calls;
            done.video = v;
            done.error = e;
        };
        if (kind == DeviceWindowKind::Camera)
            window->start();
        else
            window->startWithDevice({RecordDevice::Type::Capture, o.uniqueID, o.name});
    }
    // The middle of the preview as drawn, over time: the colours of the test picture it showed.
    std::set<int> previewColours(double seconds)
    {
        std::set<int> seen;
        test::waitUntil([&] {
            const QImage shot = window->previewView->grab().toImage();
            const int i = paletteIndex(shot.pixel(shot.width() / 2, shot.height() / 2));
            if (i >= 0)
                seen.insert(i);
            return seen.size() >= 3;
        }, seconds);
        return seen;
    }

    QTemporaryDir dir;
    std::shared_ptr<TestCaptureDevice> device;
    DeviceWindow *window = nullptr;
    Completion done;
};

TEST_F(DeviceWindowTest, TheCameraPreviewShowsTheLivePicture)
{
    TestCaptureDevice::Options o;
    o.uniqueID = QStringLiteral("window-test-camera");
    open(DeviceWindowKind::Camera, o);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Record by Zorvane Test Camera"));
    EXPECT_EQ(WindowMenu::shared().titleOf(window), window->windowTitle());
    EXPECT_GE(previewColours(10).size(), 2u) << "the frames change colour";
    ASSERT_TRUE(test::waitUntil([&] { return window->settingCV->audioRecordBtn->isEnabled(); }, 5));
    EXPECT_FALSE(window->alertView->isVisible());
}

} // namespace
} // namespace zv
