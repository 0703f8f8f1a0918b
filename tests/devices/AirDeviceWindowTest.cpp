// The mirrored-device window's widgets offscreen: what its look shows (the picture, the message while
// nothing is connected, the processing card, the bar's buttons), its Window-menu entry, and its close.
#include "services/contracts/AppContext.h"
#include "devices/air/AirDeviceRecorderWindow.h"

#include "devices/common/DeviceControlBar.h"
#include "devices/common/FrameView.h"
#include "services/windows/WindowMenu.h"
#include "support/EventLoop.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zv {
namespace {

// Drives the recorder window by feeding connection events and painted frames straight into its
// model's link, with no sound output behind it. Each test calls start(), reports a connection and
// delivers a frame from quadrants(), whose size the window then takes on. The fixture counts
// completion callbacks in results, which tells the recording test when the outcome has arrived and
// that it came once.
PixelBuffer quadrants(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    const QColor colours[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    // The two comparisons add up to the colour index: the right half adds 1, the lower half 2. In
    // a 360 x 480 image, (270, 120) gives 1, green, and (90, 360) gives 2, blue.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, colours[(x >= size.width() / 2) + 2 * (y >= size.height() / 2)]);
    return PixelBuffer::fromImage(image);
}

class AirDeviceWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AirDeviceWindowModel::Options options;
        options.videoFolder = dir.path();
        options.output = [](const AirSoundFormat &, AirSoundFill) { return nullptr; };
        window = AirDeviceRecorderWindow::window(AppContext::program(), [](const QString &) { return nullptr; }, std::move(options));
        window->complention = [this](const QString &, const QString &, const MaybeError &) { ++results; };
    }
    void TearDown() override
    {
        // The pointer must stay valid after the window closes itself, as it does in the recording
        // test, because the fixture still closes and deletes it here.
        if (window) {
            window->close();
            delete window;
        }
    }
    QTemporaryDir dir;
    AirDeviceRecorderWindow *window = nullptr;
    int results = 0;
};

TEST_F(AirDeviceWindowTest, ShowsTheMirroredPictureInItsColoursAndTheMessageWhileNothingIsConnected)
{
    window->start();
    ASSERT_TRUE(test::waitUntil([&] { return window->isVisible(); }));
    EXPECT_TRUE(window->alertMessageTF->isVisible());
    EXPECT_EQ(window->alertMessageTF->text(), "Please Connect Veltrin Zorvane via AirPlay.");
    EXPECT_FALSE(window->playerView->isVisible());
    EXPECT_EQ(window->windowTitle(), "Record by Air Device");

    window->model().link().connectEvent(true);
    window->model().link().frameArrived(quadrants({360, 480}));
    // The resize follows the frame with a delay, so the checks below wait for it.
    ASSERT_TRUE(test::waitUntil([&] { return window->size() == QSize(360, 480); })) << "fitted to the picture";
    EXPECT_FALSE(window->alertMessageTF->isVisible());
    ASSERT_TRUE(window->playerView->isVisible());
    test::spin(0.2);
    const QImage shown = window->playerView->grab().toImage();
    const QColor expected[4] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int q = 0; q < 4; ++q) {
        // Samples the centre of each quadrant, away from the colour borders. The points scale with
        // the grabbed image: at 360 x 480, q = 3 reads (270, 360), yellow.
        const QPoint p((q % 2 ? 3 : 1) * shown.width() / 4, (q / 2 ? 3 : 1) * shown.height() / 4);
        EXPECT_EQ(shown.pixelColor(p), expected[q]) << "quadrant " << q;
    }
    EXPECT_TRUE(window->settingCV->audioRecordBtn->isEnabled());
    EXPECT_FALSE(window->processAlertContentView->isVisible());
}

TEST_F(AirDeviceWindowTest, RecordingTurnsTheBarsControlsAndClosingEndsEverything)
{
    window->start();
    window->model().link().connectEvent(true);
    window->model().link().frameArrived(quadrants({320, 240}));
    ASSERT_TRUE(test::waitUntil([&] { return window->size() == QSize(320, 240); }));
    window->settingCV->audioRecordBtn->click();
    ASSERT_TRUE(window->isRecording());
    EXPECT_EQ(window->settingCV->audioRecordBtn->property("zvImage").toString(), "Group 4");
    EXPECT_FALSE(window->settingCV->volumeBtn->isEnabled());
    EXPECT_EQ(window->touchBar().recordImage, "Group 4");
    window->settingCV->audioRecordBtn->click(); // stop
    EXPECT_FALSE(window->isRecording());
    EXPECT_TRUE(window->processAlertContentView->isVisible());
    // While the recording is processed the button stays disabled, so no second one can be started
    // from it.
    EXPECT_FALSE(window->settingCV->audioRecordBtn->isEnabled());
    // The result comes, the window hides and closes itself, and its Window-menu entry goes.
    ASSERT_TRUE(test::waitUntil([&] { return results == 1; }, 30));
    // The callback can come before the window has closed, so closing gets its own wait.
    ASSERT_TRUE(test::waitUntil([&] { return window->model().isClosed(); }, 5));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(AppContext::program().windowMenu.contains(window));
    // Finishing again after the close must not report a second result; the spin leaves time for a
    // late callback to show up in the count.
    window->finishWithComplention(nullptr);
    test::spin(0.2);
    EXPECT_EQ(results, 1);
}

} // namespace
} // namespace zv
