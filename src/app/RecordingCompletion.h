#pragma once
// What happens when a recording window hands back its result: the screen recording's video and separate
// sound are joined, every file is moved beside its raw file to the date-pattern name (never replacing
// another file), the result enters the recent list, the player opens it, and the window goes away with
// its kind's bit cleared. A window finished before it recorded only goes away, and the main window comes
// back. A failed move or a recording that ended on an error keeps every file and tells the user in plain
// words. Once handed over, the files are no longer left ones for a later start (RecordingJournal).
#include "services/contracts/Player.h"
#include "services/contracts/Recorder.h"

#include <QString>

#include <functional>
#include <memory>
#include <set>

namespace zv {

class RecordingCompletion {
public:
    using JoinDone = std::function<void(const QString &joinedPath, const MaybeError &error)>;
    struct Hooks {
        // Joins video and sound without re-encoding; reports (empty, none) at once when there is no sound
        // file. Reports on the main queue.
        std::function<void(const QString &video, const QString &sound, JoinDone done)> combine;
        // Opens the player on a file; empty when this build has no player.
        std::function<std::shared_ptr<Player>(const QString &file)> playWindowWithFile;
        std::function<void(const QString &path)> appendRecent; // and rebuild Open Recent
        std::function<void()> restoreMainWindow;               // de-miniaturize and make main
        std::function<void(int kind)> clearKind;               // mask &= ~kind, drop the window property
        std::function<void(const QString &text)> showMessage;  // tell the user (not modal)
    };

    explicit RecordingCompletion(Hooks hooks) : m_hooks(std::move(hooks)) {}

    // The completion of a window of the given kind. The mirrored-device window (airWindow) closes itself.
    void complete(int kind, bool airWindow, const std::shared_ptr<Recorder> &window, const QString &video,
                  const QString &sound, const MaybeError &error);

    std::size_t openPlayers() const { return m_players.size(); }

private:
    void joined(const std::shared_ptr<Recorder> &window, const QString &video, const QString &sound,
                const QString &joinedPath, const MaybeError &joinError, const MaybeError &recordError);
    void finish(int kind, bool airWindow, const std::shared_ptr<Recorder> &window, const QString &finalVideo,
                const QString &finalSound, const QStringList &problems);
    void endWindow(int kind, bool airWindow, const std::shared_ptr<Recorder> &window);
    void restoreLater(double seconds);

    Hooks m_hooks;
    std::set<std::shared_ptr<Player>> m_players;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0); // guards delayed work against our end
};

} // namespace zv
