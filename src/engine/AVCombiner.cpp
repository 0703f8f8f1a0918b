/*
 * Sets up joins and sound extractions and passes the slow work on. Both join forms build their
 * request through joinRequest, which either fills it for join::start or, when there is no sound
 * file, starts a copy and returns nothing. The instance form also publishes the join's parts in
 * m_props, which the end of the join clears again. Extraction runs on a global queue and reports
 * through the main queue.
 */
#include "engine/AVCombiner.h"

#include "engine/TrackJoin.h"
#include "platform/core/Dispatch.h"
#include "platform/media/FileOps.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/Remux.h"

#include <QFileInfo>

#include <optional>

namespace zv {
namespace {

// Copies the video to the output name when there is no sound to join; the completion comes on the main
// queue with the copy's error, if any.
void copyWithoutSound(const QString &video, const QString &output, AVCombiner::Complention complention)
{
    // The completion travels with the job through both queues, so nothing here depends on an
    // AVCombiner that outlives the call.
    Dispatch::global([video, output, complention = std::move(complention)] {
        MaybeError error = files::copyOver(video, output);
        Dispatch::main([output, error, complention] {
            if (complention)
                complention(output, error);
        });
    });
}

// The join of a video and its sound into "<video>-final.mp4"; without a sound file the video is copied
// there instead (and its completion runs), and nothing is returned.
std::optional<join::JoinRequest> joinRequest(const QString &videoPath, const QString &audioPath, const QString &preset,
                                             AVCombiner::Progress progress, AVCombiner::Complention complention)
{
    const QString output = files::withSuffix(videoPath, QStringLiteral("-final.mp4"));
    if (!join::isFile(audioPath)) {
        copyWithoutSound(videoPath, output, std::move(complention));
        // The completion has been moved into the copy by now; the empty result tells the caller to
        // start no join and return false.
        return std::nullopt;
    }
    join::JoinRequest request;
    request.video = videoPath;
    request.sound = audioPath;
    request.output = output;
    request.preset = preset;
    request.progress = std::move(progress);
    request.complention = std::move(complention);
    return request;
}

} // namespace

bool AVCombiner::combinerWithVideoPath(const QString &videoPath, const QString &audioPath, bool,
                                       const QString &preset, Progress progress, Complention complention)
{
    // Stored before the next call moves the completion away.
    m_props->complention = complention;
    auto made = joinRequest(videoPath, audioPath, preset, std::move(progress), std::move(complention));
    if (!made)
        return false;
    join::JoinRequest &request = *made;
    m_props->mixComposition = std::make_shared<Composition>(Composition{videoPath, audioPath});
    m_props->commentaryTrack = std::make_shared<CompositionTrack>(CompositionTrack{audioPath, 0});
    m_props->videoTrack = std::make_shared<CompositionTrack>(CompositionTrack{videoPath, 0});
    // The session is shared with the request, so its progress can be read here while the join
    // runs. It also serves as the join's identity when the join ends.
    m_props->assetExport = request.session;
    // Only this join's own properties are cleared at its end; a later join keeps its own.
    request.ended = [props = std::weak_ptr<Props>(m_props), session = request.session] {
        auto p = props.lock();
        if (!p || p->assetExport != session)
            return;
        p->assetExport.reset();
        p->videoTrack.reset();
        p->mixComposition.reset();
    };
    // Started after the properties are set, so that even a join that ends at once finds its own
    // session in them.
    join::start(std::move(request));
    return true;
}

bool AVCombiner::classCombinerWithVideoPath(const QString &videoPath, const QString &audioPath, bool,
                                            const QString &preset, Progress progress, Complention complention)
{
    auto request = joinRequest(videoPath, audioPath, preset, std::move(progress), std::move(complention));
    if (!request)
        return false;
    request->fastStart = true;
    join::start(std::move(*request));
    return true;
}

bool AVCombiner::separateAudioFromVideo(const QString &videoPath, const QString &audioPath, Complention complention)
{
    // The property is set even when the call below returns false because the video is missing.
    m_props->complention = complention;
    return classSeparateAudioFromVideo(videoPath, audioPath, std::move(complention));
}

bool AVCombiner::classSeparateAudioFromVideo(const QString &videoPath, const QString &audioPath, Complention complention)
{
    if (!join::isFile(videoPath))
        return false;
    const QString output = audioPath.isEmpty() ? files::withSuffix(videoPath, QStringLiteral("-final.m4a")) : audioPath;
    Dispatch::global([videoPath, output, complention = std::move(complention)] {
        MaybeError error;
        // Checked before remuxing, since the output would otherwise be written over the input. The
        // refusal arrives as an error in the completion, while the call itself has already
        // returned true.
        if (files::sameFile(videoPath, output)) {
            error = Error(QStringLiteral("AVCombiner"), EEXIST, QStringLiteral("the sound file would replace the video"));
        } else {
            RemuxOptions options;
            // FFmpeg's muxer name for M4A files.
            options.format = "ipod";
            options.fastStart = true;
            error = remuxTracks({{videoPath, RemuxTrack::Kind::Sound}}, output, options);
        }
        Dispatch::main([output, error, complention] {
            if (complention)
                complention(output, error);
        });
    });
    return true;
}

} // namespace zv
