/*
 * Joins the picture of one file with the sound of another by copying packets. planJoin probes the
 * inputs and picks the tracks, joinTracks turns that plan into a remux and blocks until it ends,
 * and start wraps joinTracks in a background job. The job and the progress poll meet in the shared
 * session, whose progress value the copy writes and the poll reads. Callbacks about the end are
 * made on the main queue.
 */
#include "engine/TrackJoin.h"

#include "platform/core/Dispatch.h"
#include "platform/media/FileOps.h"
#include "platform/media/MediaInfo.h"
#include "platform/media/Remux.h"

#include <QFileInfo>

namespace zv::join {
namespace {
// In seconds and compared with a strict greater-than, so a track of exactly 0.1 s is left out.
constexpr double kShortestTrack = 0.1;

// The 0.1 s progress poll of one join. A step runs only while the poll is armed; the step that finds
// it disarmed does nothing and schedules nothing.
struct Poll : std::enable_shared_from_this<Poll> {
    AVCombiner::Progress progress;
    std::shared_ptr<AVCombiner::ExportSession> session;
    std::atomic<bool> armed{true};
    void step()
    {
        if (!armed)
            return;
        if (progress)
            progress(session->progress.load());
        // The pending step owns the poll through self, so it stays alive between steps; once
        // disarmed, the chain ends and that reference goes.
        Dispatch::after(0.1, [self = shared_from_this()] {
            if (self->armed)
                self->step();
        });
    }
};
} // namespace

bool isFile(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

MaybeError planJoin(const QString &video, const QString &sound, Plan &plan)
{
    plan = {};
    Error error;
    auto videoInfo = probeMedia(video, &error);
    if (!videoInfo)
        return error;
    if (const StreamInfo *v = videoInfo->video(); v && v->duration > kShortestTrack) {
        plan.withVideo = true;
        plan.videoSeconds = v->duration;
    }
    if (sound.isEmpty())
        return std::nullopt;
    auto soundInfo = probeMedia(sound, &error);
    if (!soundInfo)
        return error;
    // Sound needs a picture to lie beside, hence the test of videoSeconds. With 12.5 s of video, a
    // 30 s sound is planned as 12.5 s and an 8 s sound as 8 s.
    if (const StreamInfo *s = soundInfo->sound(); s && s->duration > kShortestTrack && plan.videoSeconds > 0) {
        plan.withSound = true;
        plan.soundSeconds = std::min(s->duration, plan.videoSeconds);
    }
    return std::nullopt;
}

MaybeError joinTracks(const QString &video, const QString &sound, const QString &output, bool fastStart,
                      std::atomic<float> *progress, Plan *planned)
{
    // Checked before anything is probed or written, because the output takes the place of whatever
    // file is at its path.
    if (files::sameFile(output, video) || (!sound.isEmpty() && files::sameFile(output, sound)))
        return Error(QStringLiteral("AVCombiner"), EEXIST,
                     QStringLiteral("the joined file would replace its own input %1").arg(output));
    Plan plan;
    if (auto error = planJoin(video, sound, plan))
        return error;
    if (planned)
        *planned = plan;
    if (!plan.withVideo && !plan.withSound)
        return Error(QStringLiteral("AVCombiner"), EINVAL, QStringLiteral("%1 has no picture to join").arg(video));
    std::vector<RemuxTrack> tracks;
    if (plan.withVideo)
        tracks.push_back({video, RemuxTrack::Kind::Video, plan.videoSeconds});
    // Both tracks are given the video's length here; plan.soundSeconds is for the caller that
    // asked for the plan.
    if (plan.withSound)
        tracks.push_back({sound, RemuxTrack::Kind::Sound, plan.videoSeconds});
    RemuxOptions options;
    options.fastStart = fastStart;
    // The pointer is captured bare, so the atomic must outlive the copy. In start() it lies in the
    // session, which the job's own copy of the request keeps alive.
    if (progress)
        options.progress = [progress](double f) { progress->store(float(f)); };
    return remuxTracks(tracks, output, options);
}

void start(JoinRequest request)
{
    auto poll = std::make_shared<Poll>();
    poll->progress = request.progress;
    poll->session = request.session;
    request.session->outputPath = request.output;
    Dispatch::global([request, poll] {
        MaybeError error;
        if (request.preset != kAVAssetExportPresetPassthrough)
            error = Error(QStringLiteral("AVCombiner"), EINVAL, QStringLiteral("unsupported export preset %1").arg(request.preset));
        else
            error = join::joinTracks(request.video, request.sound, request.output, request.fastStart,
                                     &request.session->progress);
        if (!error)
            request.session->progress = 1.0f;
        request.session->error = error;
        // Raised last, after progress and error have been stored.
        request.session->done = true;
        Dispatch::main([request, poll, error] {
            // Disarmed ahead of the callbacks, so that a step still waiting reports nothing more.
            poll->armed = false;
            // The last word on progress comes before the completion, never after it.
            if (request.progress && !error)
                request.progress(1.0f);
            if (request.complention)
                request.complention(request.output, error);
            if (request.ended)
                request.ended();
        });
    });
    // Runs on the calling thread, so the progress callback may be called before start() returns
    // and whatever it uses must be ready by then.
    poll->step();
}

} // namespace zv::join
