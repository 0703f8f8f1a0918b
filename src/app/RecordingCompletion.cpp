/*
 * Turns the files of an ended recording into a finished one and takes its window down. complete()
 * stops early when there is no video, hands a screen recording to the combine hook and goes on in
 * joined(), or renames the files itself. The two full paths meet in finish(), which lists and
 * opens the result; only afterwards are the journal entries ended, so a run that dies before that
 * still leaves them for a later start. Problems are gathered as text and shown in one message.
 */
#include "app/RecordingCompletion.h"

#include "services/contracts/RecordKind.h"
#include "app/FinalName.h"
#include "platform/core/Dispatch.h"
#include "platform/core/RecordingJournal.h"
#include "platform/core/Strings.h"

#include <QFile>
#include <QFileInfo>

namespace zv {

namespace {

void removeIfPresent(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
        logFailure("remove", 0, path);
}

QString describe(const FinalMove &move)
{
    const QString why = move.error ? move.error->userText : QString();
    return why.isEmpty() ? localized("%1 was kept under its recorded name.").arg(QFileInfo(move.path).fileName())
                         : localized("%1 was kept under its recorded name: %2").arg(QFileInfo(move.path).fileName(), why);
}

// The library's own words went to the log where the error arose; the user reads what happened.
QString recordErrorText(const MaybeError &error)
{
    // The error must be set: it is dereferenced unchecked, so callers test it first.
    return error->userText.isEmpty()
               ? localized("The recording ended early. What was recorded is kept.")
               : localized("The recording ended early: %1 What was recorded is kept.").arg(error->userText);
}

// The recording's files are handed over: no longer left ones for a later start.
void endJournal(const QString &video, const QString &sound)
{
    RecordingJournal::end(video);
    RecordingJournal::end(sound);
}

} // namespace

void RecordingCompletion::complete(int kind, bool airWindow, const std::shared_ptr<Recorder> &window,
                                   const QString &video, const QString &sound, const MaybeError &error)
{
    // An empty path and a missing file are treated alike: nothing to list or play. An error is
    // still told to the user.
    if (video.isEmpty() || !QFileInfo::exists(video)) {
        endJournal(video, sound);
        if (error && m_hooks.showMessage)
            m_hooks.showMessage(recordErrorText(error));
        endWindow(kind, airWindow, window);
        // The mirrored-device window's bit is cleared only after 0.1 s, so 0.4 s leaves the same
        // 0.3 s between clearing and restoring as the other windows get.
        restoreLater(airWindow ? 0.4 : 0.3);
        return;
    }
    // The callback holds the window by shared pointer, so finish() can still read its frame rate
    // after the join. The journal entries stay open until joined() ends them.
    if (kind == kRecordKindScreen && m_hooks.combine) {
        m_hooks.combine(video, sound, [this, window, video, sound, error](const QString &joinedPath,
                                                                          const MaybeError &joinError) {
            joined(window, video, sound, joinedPath, joinError, error);
        });
        return;
    }
    // Taken once, so that video and sound get the same name and a later reopen finds the sound
    // beside the video.
    const QString base = finalBaseName();
    QStringList problems;
    if (error)
        problems << recordErrorText(error);
    const FinalMove movedVideo = moveToFinalName(video, base);
    if (movedVideo.error)
        problems << describe(movedVideo);
    QString finalSound;
    if (!sound.isEmpty()) {
        const FinalMove movedSound = moveToFinalName(sound, base);
        if (movedSound.error)
            problems << describe(movedSound);
        finalSound = movedSound.path;
    }
    finish(kind, airWindow, window, movedVideo.path, finalSound, problems);
    endJournal(video, sound);
}

void RecordingCompletion::joined(const std::shared_ptr<Recorder> &window, const QString &video,
                                 const QString &sound, const QString &joinedPath, const MaybeError &joinError,
                                 const MaybeError &recordError)
{
    const QString base = finalBaseName();
    QStringList problems;
    if (recordError)
        problems << recordErrorText(recordError);
    QString finalVideo, finalSound;
    // A join that names a file which is not on disk counts as failed too, so the raw files are
    // deleted only once the joined file has been seen.
    if (joinedPath.isEmpty() || joinError || !QFileInfo::exists(joinedPath)) {
        // No sound to join, or the join failed: keep both raw files (under the final name when possible).
        if (joinError)
            logFailure(*joinError);
        const FinalMove movedVideo = moveToFinalName(video, base);
        if (movedVideo.error)
            problems << describe(movedVideo);
        finalVideo = movedVideo.path;
        if (!sound.isEmpty() && QFileInfo::exists(sound)) {
            const FinalMove movedSound = moveToFinalName(sound, base);
            if (movedSound.error)
                problems << describe(movedSound);
            finalSound = movedSound.path;
        }
        // What a failed join left goes, but not when the reported path is a raw file: one whose
        // move failed may still lie there and would be lost.
        if (joinedPath != video && joinedPath != sound)
            removeIfPresent(joinedPath);
    } else {
        const FinalMove movedJoined = moveToFinalName(joinedPath, base);
        if (movedJoined.error)
            problems << describe(movedJoined);
        finalVideo = movedJoined.path;
        removeIfPresent(video);
        removeIfPresent(sound);
    }
    finish(kRecordKindScreen, false, window, finalVideo, finalSound, problems);
    endJournal(video, sound);
}

void RecordingCompletion::finish(int kind, bool airWindow, const std::shared_ptr<Recorder> &window,
                                 const QString &finalVideo, const QString &finalSound,
                                 const QStringList &problems)
{
    if (m_hooks.appendRecent)
        m_hooks.appendRecent(finalVideo);
    std::shared_ptr<Player> player =
        m_hooks.playWindowWithFile ? m_hooks.playWindowWithFile(finalVideo) : nullptr;
    if (player) {
        // The launcher passes the window from a weak reference, so it may be null; the player then
        // gets a rate of 0.
        player->setFps(window ? window->fps() : 0.f);
        player->setAudioURL(finalSound);
        m_players.insert(player);
        // The player stores this handler, so a shared pointer in it would keep the player alive
        // through itself. m_players is what holds it while it is open.
        std::weak_ptr<Player> weak = player;
        player->setComplention([this, weak] {
            restoreLater(0.3);
            // Dropped on a later turn: the player may still be inside its own close.
            Dispatch::main(Dispatch::guarded(std::weak_ptr<int>(m_alive), [this, weak] {
                if (auto p = weak.lock())
                    m_players.erase(p);
            }));
        });
        player->present();
    } else {
        // With a player the main window comes back when the player closes; without one nothing
        // else would bring it back.
        restoreLater(0.3);
    }
    if (!problems.isEmpty() && m_hooks.showMessage)
        m_hooks.showMessage(problems.join(QLatin1Char('\n')));
    endWindow(kind, airWindow, window);
}

void RecordingCompletion::endWindow(int kind, bool airWindow, const std::shared_ptr<Recorder> &window)
{
    if (airWindow) {
        // The mirrored-device window hides and closes itself; only the bit and the reference go.
        Dispatch::after(0.1, Dispatch::guarded(std::weak_ptr<int>(m_alive), [this, kind, window] {
            m_hooks.clearKind(kind);
        }));
        return;
    }
    if (window) {
        window->setIsVisible(false);
        // The delayed call owns the window, because clearKind() below may drop the launcher's
        // reference before the 0.1 s are over.
        Dispatch::after(0.1, [window] { window->close(); });
    }
    m_hooks.clearKind(kind);
}

void RecordingCompletion::restoreLater(double seconds)
{
    Dispatch::after(seconds, Dispatch::guarded(std::weak_ptr<int>(m_alive), [this] {
        if (m_hooks.restoreMainWindow)
            m_hooks.restoreMainWindow();
    }));
}

} // namespace zv
