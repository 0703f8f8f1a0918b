// The camera and cabled-device windows themselves, on the real engine with the software test devices:
// the live picture, the permission notice of a camera that cannot be opened, a camera unplugged while
// recording, and what closing leaves behind.
#include "services/contracts/AppContext.h"
#include "devices/camera/CameraRecorderWindow.h"
#include "devices/camera/DeviceNotice.h"
#include "devices/camera/DeviceRecorderWindow.h"
#include "devices/common/DeviceControlBar.h"
#include "devices/common/FrameView.h"
#include "platform/capture/CaptureTypes.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/capture/TestCaptureDevice.h"
#include "platform/core/NotificationCenter.h"
#include "services/windows/WindowMenu.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "ui/alerts/ErrorAlertView.h"

#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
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

// Saved where the caller asks (ZV_TEST_SCREENSHOTS), for a person to look at.
void keep(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("ZV_TEST_SCREENSHOTS");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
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
    // The machine's lists, with the test device the one picture source (while it is connected) and, when
    // given, a sound input of the registry the only sound source.
    void open(DeviceWindowKind kind, TestCaptureDevice::Options o, std::optional<CaptureDevice> sound = std::nullopt)
    {
        device = TestCaptureDevice::install(o);
        const QString folder = dir.filePath("Video");
        auto engine = [folder] { return makeDeviceCaptureEngine(folder); };
        DeviceLists lists = DeviceLists::machine(kind, DeviceRegistry::shared());
        const QString id = o.uniqueID;
        auto own = [id]() {
            std::vector<CaptureDevice> out;
            if (auto d = DeviceRegistry::shared().device(id); d && d->connected)
                out.push_back(*d);
            return out;
        };
        lists.allVideoDevices = own;
        lists.defaultVideoDevice = [own]() -> std::optional<CaptureDevice> {
            const auto list = own();
            return list.empty() ? std::nullopt : std::optional<CaptureDevice>(list.front());
        };
        if (sound) {
            lists.allAudioDevices = [sound] { return std::vector<CaptureDevice>{*sound}; };
            lists.defaultAudioDevice = [sound] { return sound; };
        }
        if (kind == DeviceWindowKind::Camera)
            window = CameraRecorderWindow::window(AppContext::program(), lists, engine);
        else
            window = DeviceRecorderWindow::window(AppContext::program(), lists, engine);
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

TEST(TestDeviceEntries, TheTestEnvironmentNamesTheDevicesTheProgramInstalls)
{
    const struct {
        const char *entry;
        bool known, muxed;
        QSize size;
    } rows[] = {
        {"camera", true, false, {640, 480}},
        {"cable", true, true, {390, 844}},
        {"cable:1170x2532", true, true, {1170, 2532}},
        {"camera:15x16", false, false, {}},   // too small
        {"camera:641x480", false, false, {}}, // odd: not encodable
        {"camera:9000x480", false, false, {}},
        {"phone", false, false, {}},
    };
    for (const auto &r : rows) {
        const auto o = TestCaptureDevice::optionsForEntry(QString::fromLatin1(r.entry));
        ASSERT_EQ(o.has_value(), r.known) << r.entry;
        if (!o)
            continue;
        EXPECT_EQ(o->muxed, r.muxed) << r.entry;
        EXPECT_EQ(o->withSound, r.muxed) << r.entry;
        EXPECT_EQ(o->size, r.size) << r.entry;
    }
}

TEST_F(DeviceWindowTest, TheCameraPreviewShowsTheLivePicture)
{
    TestCaptureDevice::Options o;
    o.uniqueID = QStringLiteral("window-test-camera");
    open(DeviceWindowKind::Camera, o);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Record by Zorvane Test Camera"));
    EXPECT_EQ(AppContext::program().windowMenu.titleOf(window), window->windowTitle());
    EXPECT_GE(previewColours(10).size(), 2u) << "the frames change colour";
    ASSERT_TRUE(test::waitUntil([&] { return window->settingCV->audioRecordBtn->isEnabled(); }, 5));
    EXPECT_FALSE(window->alertView->isVisible());
}

TEST_F(DeviceWindowTest, ACameraThatCannotBeOpenedShowsTheNoticeWithItsLinuxHelp)
{
    const struct {
        const char *what;
        int reason;
        const char *notice, *help;
    } rows[] = {
        {"not in the video group", kCaptureDeviceDenied, "Please enable camera and microphone permissions first",
         "\"video\" group"},
        {"held by another program", kCaptureDeviceBusy, "The camera is in use by another program", "Close that program"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        TearDown();
        window = nullptr;
        TestCaptureDevice::Options o;
        o.uniqueID = QStringLiteral("window-test-refused");
        o.openError = r.reason;
        open(DeviceWindowKind::Camera, o);
        ASSERT_TRUE(test::waitUntil([&] { return window->alertView->isVisible(); }, 5));
        EXPECT_EQ(window->alertView->alertLbl->text(), QString::fromLatin1(r.notice));
        // "Go to Settings" explains the fix; nothing is run for the user.
        QString shown;
        QTimer::singleShot(300, window, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                shown = box->informativeText();
                keep(box, QStringLiteral("help-%1").arg(r.reason));
                box->accept();
            }
        });
        window->alertView->settingBtn->click();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(r.help))) << shown.toStdString();
        EXPECT_FALSE(window->settingCV->audioRecordBtn->isEnabled());
        keep(window, QStringLiteral("notice-%1").arg(r.reason));
        // The window never gets smaller than the notice.
        window->resize(300, 300);
        EXPECT_GE(window->width(), 452);
        EXPECT_GE(window->height(), 552);
    }
}

TEST_F(DeviceWindowTest, ACameraOrMicrophoneUnpluggedWhileRecordingGivesOneResultWithWhatWasRecorded)
{
    for (const bool microphone : {false, true}) {
        SCOPED_TRACE(microphone ? "the microphone" : "the camera");
        TearDown();
        window = nullptr;
        done = {};
        // The camera, and a sound input of the registry that can be unplugged like it.
        TestCaptureDevice::Options mic;
        mic.uniqueID = QStringLiteral("window-test-microphone");
        mic.name = QStringLiteral("Test Headset");
        mic.withSound = true;
        const auto headset = TestCaptureDevice::install(mic);
        TestCaptureDevice::Options o;
        o.uniqueID = QStringLiteral("window-test-unplugged");
        open(DeviceWindowKind::Camera, o, headset->descriptor());
        ASSERT_TRUE(test::waitUntil([&] { return window->settingCV->audioRecordBtn->isEnabled(); }, 5));
        window->recordAction();
        ASSERT_TRUE(window->isRecording());
        test::spin(1.5);
        (microphone ? headset : device)->disconnect();
        // The user is told, and the file of what was recorded is offered.
        ASSERT_TRUE(test::waitUntil([&] { return window->failureView() != nullptr; }, 10));
        EXPECT_FALSE(window->isRecording());
        EXPECT_TRUE(window->failureView()->alertTitle().startsWith("ERROR.\n"));
        EXPECT_TRUE(window->failureView()->supportSave());
        EXPECT_EQ(done.calls, 0);
        test::spin(0.3);
        keep(window, QStringLiteral("failure"));
        window->failureView()->saveAction();
        ASSERT_TRUE(test::waitUntil([&] { return done.calls > 0; }, 5));
        test::spin(0.5);
        EXPECT_EQ(done.calls, 1);
        const test::MovieStreams m = test::probeMovie(done.video);
        EXPECT_TRUE(m.h264);
        EXPECT_TRUE(m.aac);
        EXPECT_NEAR(m.seconds, 1.5, 0.5);
        headset->uninstall();
    }
}

TEST_F(DeviceWindowTest, ClosingLeavesNothingBehind)
{
    TestCaptureDevice::Options o;
    o.uniqueID = QStringLiteral("window-test-closed");
    open(DeviceWindowKind::Camera, o);
    ASSERT_TRUE(test::waitUntil([&] { return !window->previewView->frame().isNull(); }, 5));
    // The close button of a shown window ends it through its owner, once.
    EXPECT_FALSE(window->QWidget::close());
    EXPECT_EQ(done.calls, 1);
    window->close();
    EXPECT_FALSE(AppContext::program().windowMenu.contains(window));
    const QImage last = window->previewView->frame();
    const QString title = window->windowTitle();
    // Devices coming and going and pictures arriving reach nothing of it any more.
    device->disconnect();
    device->connect();
    test::spin(0.5);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(window->previewView->frame().cacheKey(), last.cacheKey());
    EXPECT_EQ(done.calls, 1);
}

} // namespace
} // namespace zv
