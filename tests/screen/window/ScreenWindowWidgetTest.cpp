// The screen-recording window itself without a display: the images its buttons show for each state (all
// of them compiled in), the Touch Bar model, the timer button's title for a set length, a close request
// from outside, and the pick as the panel and the recording look follow it.
#include "services/contracts/AppContext.h"
#include "engine/GeneralSettings.h"
#include "screen/overlay/SelectRectView.h"
#include "screen/window/ScreenRecorderWindow.h"
#include "ui/base/KitImages.h"
#include "ui/controls/SizeInputView.h"
#include "ui/controls/VolumeBtn.h"
#include "ui/menus/PopMenu.h"
#include "ui/menus/BasePopView.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zv;

namespace {

QString image(const QPushButton *b) { return b->property("zvImage").toString(); }

std::string describe(const QRect &r) { return QString::asprintf("%d,%d %dx%d", r.x(), r.y(), r.width(), r.height()).toStdString(); }

TEST(ScreenWindowButtons, ImagesFollowTheStateAndAreAllThere)
{
    AppContext::program().settings.setRecordAudioType(RecordAudioTypeDevice); // no routing for this test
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
    AppContext::program().settings.setRecordAudioType(RecordAudioTypeDevice);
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

// A window picked on the overlay (y-up window points), as the overlay's pointer would pick it.
void pick(ScreenRecorderWindow &w, std::uint32_t window, const QRectF &crop)
{
    overlay::SelectRectModel &m = w.selectView->model();
    m.setSelectWindow(window);
    m.setCropRect(crop);
    m.setSelectRect(crop);
    m.setDidFinishPicker(true);
    m.selectHander(true, window, crop);
}

TEST(ScreenWindowPick, RecordTypeDecidesTheWorkspacesAndThePanelStaysWhereNoSideHasRoom)
{
    AppContext::program().settings.setRecordAudioType(RecordAudioTypeDevice);
    std::unique_ptr<ScreenRecorderWindow> w(ScreenRecorderWindow::window());
    w->start();
    const double W = w->width(), Hw = w->height();
    ASSERT_GT(W, 700);
    ASSERT_GT(Hw, 400);

    // A picked window recorded as a window stays on its workspace; choosing "Custom Area" makes it an
    // area, which goes with the user to every workspace.
    pick(*w, 42, {W / 2 - 100, Hw / 2, 200, 150});
    w->recordTypePop->setIndexOfSelected(0);
    w->sizeStep(200, 150);
    EXPECT_FALSE(w->joinsAllSpaces());
    w->recordTypePop->hander(1);
    EXPECT_TRUE(w->joinsAllSpaces());
    w->recordTypePop->hander(0);
    EXPECT_FALSE(w->joinsAllSpaces());

    // Room below the crop: the panel goes there. Then a crop of the full height, too narrow for the panel
    // inside and with too little room on either side: the panel keeps its place.
    ASSERT_FALSE(w->settingView->isHidden());
    const QRect before = w->settingView->geometry();
    ASSERT_LE(W, 970) << "the crop below leaves no side 335 points only on a narrow screen";
    w->selectView->model().setCropRect({W / 2 - 150, 0, 300, Hw});
    w->sizeStep(300, Hw);
    EXPECT_EQ(w->settingView->geometry().topLeft(), before.topLeft());
    w->close();
}

TEST(ScreenWindowPick, ARecordingWindowNoLongerTakesAResetOfThePick)
{
    AppContext::program().settings.setRecordAudioType(RecordAudioTypeDevice);
    std::unique_ptr<ScreenRecorderWindow> w(ScreenRecorderWindow::window());
    w->start();
    pick(*w, 42, {100, 100, 300, 200});
    w->recordTypePop->setIndexOfSelected(0);
    ScreenFlowView &view = *w;
    view.enterRecordingLook(true); // a picked window: its selection is hidden
    view.switchToRecording();

    // A right click in another program, then Esc: the recording's pick stays.
    overlay::OverlayEvent right;
    right.kind = overlay::OverlayEvent::RightDown;
    right.origin = overlay::OverlayEvent::OtherProgram;
    w->selectView->model().handleGlobal(right);
    overlay::OverlayEvent esc;
    esc.kind = overlay::OverlayEvent::KeyDown;
    esc.escape = true;
    w->selectView->model().handleLocal(esc);
    EXPECT_TRUE(w->selectView->model().didFinishPicker());
    EXPECT_EQ(w->selectView->selectWindow(), 42u);
    EXPECT_EQ(w->recordTypePop->indexOfSelected(), 0u);
    w->close();
}

TEST(ScreenWindowPanel, EveryControlTakesItsOwnClicksForEachKindOfPick)
{
    AppContext::program().settings.setRecordAudioType(RecordAudioTypeDevice);
    std::unique_ptr<ScreenRecorderWindow> w(ScreenRecorderWindow::window());
    w->resize(1920, 1080); // a 1080p screen: a selection's shorter side can pass 720
    w->selectView->setGeometry(w->rect());
    w->start();
    struct Case { const char *name; QRectF crop; std::uint32_t window; bool quality, recordType; };
    const Case cases[] = {
        {"small area", {100, 300, 640, 480}, 0, false, false},
        {"large area", {100, 200, 1400, 800}, 0, true, false},
        {"small window", {100, 300, 640, 480}, 42, false, true},
        {"large window", {100, 200, 1400, 800}, 42, true, true},
    };
    for (const Case &c : cases) {
        pick(*w, c.window, c.crop);
        ASSERT_TRUE(w->settingView->isVisibleTo(w.get())) << c.name;
        EXPECT_EQ(w->exportSelectPop->isVisibleTo(w.get()), c.quality) << c.name;
        EXPECT_EQ(w->recordTypePop->isVisibleTo(w.get()), c.recordType) << c.name;
        const QList<QWidget *> controls{w->widthInput, w->heightInput, w->audioDeviceSelectBtn, w->exportSelectPop->btn(),
                                        w->recordTypePop->btn(), w->gobleSettingBtn, w->volumeBtn, w->timeSettingBtn,
                                        w->cancelBtn, w->recordBtn};
        for (QWidget *control : controls) {
            if (!control->isVisibleTo(w.get()))
                continue;
            const QRect r(control->mapTo(w.get(), QPoint(0, 0)), control->size());
            EXPECT_TRUE(w->settingView->geometry().contains(r)) << c.name << " " << describe(r);
            QWidget *hit = w->childAt(r.center());
            EXPECT_TRUE(hit == control || control->isAncestorOf(hit))
                << c.name << ": the middle of " << control->metaObject()->className() << " " << describe(r) << " goes to "
                << (hit ? hit->metaObject()->className() : "nothing");
        }
        w->selectView->model().cancelPickerAction();
    }

    // A click on the quality drop-down opens its menu.
    pick(*w, 0, {100, 200, 1400, 800});
    QTest::mouseClick(w->exportSelectPop->btn(), Qt::LeftButton);
    EXPECT_TRUE(w->exportSelectPop->popMenu()->isVisible());
    w->close();
}

} // namespace
