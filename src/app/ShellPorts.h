#pragma once
// The two small interfaces between the main controller and its parts.
//
// ShellPorts: what the main controller asks of the desktop around it (the permission probe, the message
// bubble, notices and questions, the file manager, the audio routing reset, usage events).
// DesktopShellPorts is the program's own; tests put in one that records what was asked.
//
// SoundOnlyRecording: the Audio tab's sound-only recording as the controller starts and stops it.
//
// ShellHost: what the recording launcher and the Open Recent menu ask of the controller that links them:
// the running-recordings mask (changed only through setRecodeType), the end of the program, the main
// window's hiding and return, the Audio tab and its sound-only recording.
#include <QString>
#include <QVariantMap>

#include <functional>

class QWidget;

namespace zv {

class ShellPorts {
public:
    virtual ~ShellPorts() = default;
    // Answers whether this session lets the program read the screen (at once or later, main thread).
    virtual void probeScreenAccess(std::function<void(bool allowed)> answer) = 0;
    // The message bubble at a control; at most one shows.
    virtual void showBubble(const QString &text, QWidget *anchor) = 0;
    virtual void hideBubble() = 0;
    virtual bool bubbleShown() const = 0;
    // Puts the user's own audio devices back.
    virtual void resetAudioConfig() = 0;
    virtual void revealInFileManager(const QString &file) = 0;
    // A short notice to the user.
    virtual void showMessage(const QString &text) = 0;
    // The modal "Note" with "YES"/"NO"; true for YES.
    virtual bool askToDrop(const QString &question) = 0;
    virtual void hideSchedulingWindow() = 0;
    // The machine's model name.
    virtual QString modelName() const = 0;
    // Any thread.
    virtual void postUsageEvent(const QString &event, const QVariantMap &properties) = 0;
};

class SoundOnlyRecording {
public:
    virtual ~SoundOnlyRecording() = default;
    // Starts it; its start sets bit 8 of the mask.
    virtual void start() = 0;
    // Stops it; its result clears bit 8.
    virtual void stop() = 0;
};

class ShellHost {
public:
    virtual ~ShellHost() = default;
    virtual int recodeType() const = 0;
    virtual void setRecodeType(int mask) = 0;
    // The program is ending: a result is saved and listed, and nothing opens.
    virtual bool quitting() const = 0;
    virtual void miniaturizeMainWindow() = 0;
    virtual void restoreMainWindow() = 0;
    // Shows the Audio tab (as the tab switch would) unless it shows.
    virtual void showAudioTab() = 0;
    // The sound-only recording of the Audio tab: start sets bit 8 of the mask, its end clears it.
    virtual void startSoundOnly() = 0;
    virtual void stopSoundOnly() = 0;
    virtual ShellPorts &ports() = 0;
};

} // namespace zv
