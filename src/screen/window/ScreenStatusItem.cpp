#include "screen/window/ScreenStatusItem.h"

#if __has_include("app/services/status/OTStatusBar.h")
#include "app/services/status/MenuAlertWindow.h"
#include "app/services/status/OTStatusBar.h"
#define ZV_HAS_STATUS_ITEM 1
#endif

namespace zv {

namespace {

#ifdef ZV_HAS_STATUS_ITEM
class StatusItem final : public ScreenStatusPort {
public:
    void setEnabled(bool on) override { OTStatusBar::statusBar().setEnabled(on); }
    void setScreenRecording(bool on) override { OTStatusBar::statusBar().setScreenRecording(on); }
    void setScreenPausing(bool on) override { OTStatusBar::statusBar().setScreenPausing(on); }
    void updateRecordTime(std::uint64_t seconds, int type) override
    {
        OTStatusBar::statusBar().updateRecordTime(seconds, type);
    }
    void showTip(std::function<void()> done) override
    {
        MenuAlertWindow *tip = MenuAlertWindow::window();
        tip->hander = std::move(done);
        tip->showForMenu(OTStatusBar::statusBar().mainItemFrame());
    }
    void hideTip() override
    {
        if (MenuAlertWindow::hasCurrent())
            MenuAlertWindow::window()->hidden();
    }
};
#else
// Until the status item joins the build: nothing to drive, and no tip to wait for.
class StatusItem final : public ScreenStatusPort {
public:
    void setEnabled(bool) override {}
    void setScreenRecording(bool) override {}
    void setScreenPausing(bool) override {}
    void updateRecordTime(std::uint64_t, int) override {}
    void showTip(std::function<void()> done) override { done(); }
    void hideTip() override {}
};
#endif

} // namespace

ScreenStatusPort &screenStatusItem()
{
    static StatusItem item;
    return item;
}

} // namespace zv
