#pragma once
// DeviceWindowBase: what the camera and cable window (DeviceWindow) and the mirrored-device window
// (AirDeviceRecorderWindow) share around their models: the window's frame flags, the chrome over the
// picture (DeviceWindowChrome) with its bar's buttons and its settings menu wired to the model, the
// pointer watch, the Window-menu entry, the status item's running time, usage events, the failure
// overlay, and the order in which close() takes all of it down. Each window keeps its own views, its
// own look and its own rules of fitting.
//
// Model is the window's model (the same control actions by the same names: recordAction, settingAction,
// audioVolumeAction, sliderMoved, menuPicked, menuHidden, shouldClose, close, exit); View is the model's
// view interface, which the window implements.
//
// A subclass makes the model after buildChrome(), calls watchPointer() once it is built, and calls
// close() in its destructor. Main thread only.
#include "devices/common/DeviceControlBar.h"
#include "devices/common/DeviceWindowChrome.h"
#include "devices/common/PointerWatch.h"
#include "platform/core/Analytics.h"
#include "platform/core/Dispatch.h"
#include "services/contracts/AppContext.h"
#include "services/contracts/Recorder.h"
#include "services/status/OTStatusBar.h"
#include "services/windows/WindowMenu.h"
#include "ui/controls/ProgressView.h"

#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <memory>

class QLabel;

namespace zv {

class PopMenu;

template <class Model, class View>
class DeviceWindowBase : public QWidget, public Recorder, protected View {
public:
    static constexpr int kTitleBarHeight = DeviceWindowChrome::kTitleBarHeight;

    // Recorder.
    void finishWithComplention(RecordComplention block) override { m_model->finishWithComplention(std::move(block)); }
    bool isRecording() const override { return m_model->isRecording(); }
    void setIsVisible(bool visible) override { setVisible(visible); }
    // Takes down everything the window installed: its Window-menu entry, the pointer watch, what the
    // subclass watches, the model's session and the chrome. Nothing of a closed window runs afterwards.
    void close() override
    {
        if (m_closed)
            return;
        m_closed = true;
        m_context.windowMenu.removeWindowsItem(this);
        m_pointer.stop();
        stopWatching();
        m_model->close();
        m_chrome->close();
        QWidget::close();
    }

    // Actions of the controls.
    void recordAction() { m_model->recordAction(); }
    void settingAction()
    {
        if (!m_closed)
            m_model->settingAction();
    }
    void audioVolumeAction() { m_model->audioVolumeAction(); }
    void exit() { m_model->exit(); }
    // The pointer moved to a global position.
    virtual void trackPointer(QPoint globalPos) = 0;

    Model &model() const { return *m_model; }
    bool isFullScreen() const { return m_isFullScreen; }

    // Outlets.
    QWidget *titleBarView = nullptr;
    QLabel *titleLbl = nullptr;
    DeviceControlBar *settingCV = nullptr;
    PopMenu *settingMenu() const { return m_chrome->settingMenu(); }
    ErrorAlertView *failureView() const { return m_chrome->failureView(); }

protected:
    // A top-level window with its own buttons, so that the close button can go while a recording runs;
    // it keeps the normal window level. name: its object name, styled with background.
    DeviceWindowBase(const AppContext &context, const QString &name, const QString &background, QSize minimum)
        : QWidget(nullptr), m_context(context)
    {
        setObjectName(name);
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                       Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(name, background));
        setMinimumSize(minimum);
    }

    // The chrome over the picture: the record and sound buttons, the slider, the settings button and the
    // settings menu go to the model (the model is made after this; a menu closing before it is ignored).
    void buildChrome()
    {
        m_chrome = std::make_unique<DeviceWindowChrome>(this);
        titleBarView = m_chrome->titleBarView;
        titleLbl = m_chrome->titleLbl;
        settingCV = m_chrome->settingCV;
        this->connect(settingCV->audioRecordBtn, &QPushButton::clicked, this, [this] { recordAction(); });
        this->connect(settingCV->volumeBtn, &QPushButton::clicked, this, [this] { audioVolumeAction(); });
        this->connect(settingCV->settingBtn, &QPushButton::clicked, this, [this] { settingAction(); });
        settingCV->volumePV->setValueHander([this](float value, ProgressViewState) { m_model->sliderMoved(value); });
        m_chrome->setMenuHandlers([this](std::int64_t group, std::size_t row) { m_model->menuPicked(group, row); },
                                  [this] {
                                      if (m_model)
                                          m_model->menuHidden();
                                  });
    }

    // What the subclass watches besides the pointer, taken down by close() before the model closes.
    virtual void stopWatching() {}

    // Follows the pointer from now on; called once the window is built.
    void watchPointer()
    {
        QPointer<QWidget> self = this;
        m_pointer.start([self, this](QPoint global) {
            if (self)
                trackPointer(global);
        });
    }

    // The close button of a shown window ends its work through the model, which closes it afterwards.
    // unlist: whether the window leaves the Window menu when it does close now.
    void closeWith(QCloseEvent *event, bool unlist)
    {
        if (!m_closed) {
            if (!m_model->shouldClose(isVisible())) {
                event->ignore();
                return;
            }
            if (unlist)
                m_context.windowMenu.removeWindowsItem(this);
        }
        QWidget::closeEvent(event);
    }

    // Shown on the next pass of the loop, once the start has run: the window is then mapped where its
    // first fit put it. Not when it was closed meanwhile or put away (gone answers the model's word).
    template <class Gone> void presentLater(Gone gone)
    {
        QPointer<QWidget> self = this;
        Dispatch::main(this, [self, this, gone] {
            if (!self || m_closed || gone(*m_model))
                return;
            show();
            raise();
            activateWindow();
        });
    }

    // Of the model's view.
    void setWindowsMenuTitle(const QString &title) override
    {
        m_windowsMenuTitle = title;
        if (!m_closed)
            m_context.windowMenu.addWindowsItem(this, title);
    }
    void showFailure(const QString &title, const QString &videoPath, std::function<void(int)> choice) override
    {
        m_chrome->showFailure(title, videoPath, std::move(choice));
    }
    void dismissFailure() override { m_chrome->dismissFailure(); }
    void updateRecordTime(std::uint64_t seconds, int kind) override
    {
        m_context.statusItem().updateRecordTime(seconds, kind);
    }
    void postUsageEvent(const QString &event, const QVariantMap &properties) override
    {
        Dispatch::global([analytics = &m_context.analytics, event, properties] { analytics->event(event, properties); });
    }

    const AppContext &m_context;
    std::unique_ptr<Model> m_model;
    std::unique_ptr<DeviceWindowChrome> m_chrome;
    PointerWatch m_pointer;
    QString m_windowsMenuTitle;
    bool m_isFullScreen = false;
    bool m_closed = false;
};

} // namespace zv
