#pragma once
// The recording launcher of the main window: opens the screen, camera and iOS-device recording windows
// (from the cards, the menus and the status item), gives each its completion handler and keeps it while
// it runs, carries out the status item's requests, joins a screen recording's video and sound behind the
// progress panel, and finishes every window when the program ends. The mask it changes is the
// controller's (ShellHost). Main thread only.
#include "app/RecordingCompletion.h"
#include "app/WindowFactories.h"
#include "services/contracts/RecordDevice.h"
#include "services/contracts/Recorder.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QWidget;

namespace zv {

class AVCombiner;
class ExportProgressPanel;
class ShellHost;

class RecordingLauncher : public QObject {
    Q_OBJECT
public:
    // The bubbles of the screen and iOS launchers point at these controls.
    RecordingLauncher(ShellHost &host, QWidget *screenButton, QWidget *iOSDropDown, QObject *parent = nullptr);
    ~RecordingLauncher() override;

    void screenRecord();
    void cameraRecod();
    // Launches a recording of the chosen iOS device: the sender when one is chosen and still open, else
    // the cable device when this machine can record one; otherwise a bubble says why not.
    void iOSRecod();
    // Starts the sound-only recording unless one runs or the program ends.
    void startSoundRecording();

    // The status item's handler: (kind, action, device), carried out 1/30 s later on the main queue.
    std::function<void(int kind, int action, const RecordDevice &device)> statusHander();

    // Joins video and sound without re-encoding behind the progress panel; reports (empty, none) at once
    // when there is no sound file. Reports on the main queue.
    void combineVideo(const QString &video, const QString &sound, RecordingCompletion::JoinDone complention);
    ExportProgressPanel *progressPanel() const;
    const AVCombiner *combiner() const { return m_combiner.get(); }

    // Asks every running window to finish (its completion clears its bit as usual).
    void finishAll();
    // Whether this build has a window of the kind (its factory is registered).
    static bool hasWindow(int kind);
    // Whether this machine can record a cabled iOS device (model-name rule).
    static bool enableiOSRecorder(const QString &modelName);

    // The chosen device of the iOS card: a cable device or a sender, the other none.
    RecordDevice iOSDevice, airDevice;
    // The running windows.
    std::shared_ptr<Recorder> screenRecorder, cameraRecorder, deviceRecorder, airDeviceRecorder;

signals:
    // A finished recording entered the recent list.
    void recentListChanged();

private:
    void launch(int kind, std::shared_ptr<Recorder> &slot, const WindowFactories::RecorderFactory &factory,
                const RecordDevice *device);
    void carryOut(int kind, int action, const RecordDevice &device);
    void clearKind(int kind);
    void post(const char *event, QVariantMap properties);

    ShellHost &m_host;
    QPointer<QWidget> m_screenButton, m_iOSDropDown;
    std::unique_ptr<RecordingCompletion> m_completion;
    std::unique_ptr<AVCombiner> m_combiner;
    QPointer<ExportProgressPanel> m_progressPanel;
};

} // namespace zv
