// The screen-recording window itself without a display: the images its buttons show for each state (all
// of them compiled in), the Touch Bar model, the timer button's title for a set length, and a close
// request from outside.
#include "engine/GeneralSettings.h"
#include "screen/window/ScreenRecorderWindow.h"
#include "ui/base/KitImages.h"
#include "ui/controls/VolumeBtn.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace zv;

namespace {

QString image(const QPushButton *b) { return b->property("zvImage").toString(); }

TEST(ScreenWindowButtons, ImagesFollowTheStateAndAreAllThere)
{
    GeneralSettings::defaults().setRecordAudioType(4); // no routing for this test
    std::unique_ptr<ScreenRecorderWindow> w(ScreenRecorderWindow::window());
    ScreenFlowView &view = *w;

    EXPECT_EQ(image(w->rcPauseBtn), "record_btn_pause_32");
    EXPECT_EQ(image(w->rcStartBtn), "record_btn_stop");
    EXPECT_EQ(image(w->recordBtn), "record_btn_start");
    EXPECT_EQ(image(w->timeSettingBtn), "record_ic_timing");
    EXPECT_TRUE(w->timeSettingBtn->text().isEmpty());

    view.setIsPausing(true);
    EXPECT_EQ(image(w->rcPauseBtn), "record_btn_resume_32");
    view.setIsPausing(false);
    EXPECT_EQ(image(w->rcPauseBtn), "record_btn_pause_32");

    // A set length of 5400 s reads 01:30:00 in blue; the row keeps its order from the right.
    w->setRecordDuration(5400);
    EXPECT_EQ(w->timeSettingBtn->text(), "01:30:00");
    EXPECT_EQ(image(w->timeSettingBtn), "record_ic_timing_blue_18");
    EXPECT_TRUE(w->timeSettingBtn->styleSheet().contains("#3B99FC"));
    EXPECT_EQ(w->volumeBtn->geometry().right() + 1 + 12, w->timeSettingBtn->x());
    EXPECT_EQ(w->gobleSettingBtn->geometry().right() + 1 + 12, w->volumeBtn->x());
    w->setRecordDuration(-1);
    EXPECT_TRUE(w->timeSettingBtn->text().isEmpty());
    EXPECT_EQ(image(w->timeSettingBtn), "record_ic_timing");

    // The Touch Bar model: one item of its own, the record image, the clock it shares with the control window.
    EXPECT_EQ(ScreenTouchBar::defaultItemIdentifiers(), QStringList{"com.caldrith.screenrecord.recording"});
    EXPECT_TRUE(ScreenTouchBar::makesItemForIdentifier("com.caldrith.screenrecord.recording"));
    EXPECT_FALSE(ScreenTouchBar::makesItemForIdentifier("com.caldrith.record"));
    EXPECT_EQ(w->touchBar().recordImage, "record_btn_start");
    view.updateTimeLine(3725);
    EXPECT_EQ(w->touchBar().timeText, "01:02:05");
    EXPECT_EQ(w->rcTimeLbl->text(), "01:02:05");

    for (const char *name : {"record_btn_pause_32", "record_btn_resume_32", "record_btn_start", "record_btn_stop",
                             "record_ic_timing", "record_ic_timing_blue_18"})
        EXPECT_FALSE(kit::kitPixmap(name, QSize(32, 32)).isNull()) << name;
    w->close();
}

TEST(ScreenWindow, ACloseRequestFromOutsideEndsItThroughItsOwner)
{
    GeneralSettings::defaults().setRecordAudioType(4);
    std::unique_ptr<ScreenRecorderWindow> w(ScreenRecorderWindow::window());
    int results = 0;
    w->complention = [&](const QString &video, const QString &sound, const MaybeError &error) {
        ++results;
        EXPECT_TRUE(video.isEmpty() && sound.isEmpty() && !error);
    };
    w->start();
    ASSERT_TRUE(w->isVisible());
    EXPECT_FALSE(static_cast<QWidget &>(*w).close()); // the window manager's request
    EXPECT_EQ(results, 1);
    EXPECT_TRUE(w->isVisible()); // the owner hides and closes it
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(results, 1);
}

} // namespace
