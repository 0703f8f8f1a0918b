#pragma once
// AVCombiner: joins a recorded video file and a separate sound file into one MP4 without re-encoding
// (the packets are copied), extracts the sound of a video into an M4A, and exports a recording to a
// chosen file at one of three levels (the first without re-encoding, the others re-encoding the picture).
//
// Joins. The result is "<video path less its extension>-final.mp4" beside the video. The sound starts
// with the video and is cut at the video's end (a shorter sound is kept whole); only the sound file's
// sound is taken, never the video file's own. A track of 0.1 s or less is left out. The result replaces
// an existing file of that name only once it is complete; a join never writes over either of its inputs.
//
// Threads. A join may be started on any thread; the work runs on a worker thread. The first progress
// step runs inside the call on the calling thread; later progress steps (every 0.1 s, driven by the main
// clock) and the completion run on the main queue. No progress call comes after the completion. The
// completion runs exactly once (when set). Joins on one instance may overlap: each keeps its own state
// and its own completion; the properties describe the latest join.
#include "platform/core/Error.h"

#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace zv {

inline const QString kAVAssetExportPresetPassthrough = QStringLiteral("AVAssetExportPresetPassthrough");
inline const QString kAVAssetExportPresetAppleM4A = QStringLiteral("AVAssetExportPresetAppleM4A");

class AVCombiner {
public:
    using Progress = std::function<void(float fraction)>;
    using Complention = std::function<void(const QString &path, const MaybeError &error)>;

    // One track laid into the joined file.
    struct CompositionTrack {
        QString sourcePath;
        double seconds = 0; // how much of the source is laid in, from its start
    };
    // What the join lays together.
    struct Composition {
        QString videoPath;
        QString soundPath;
    };
    // The running copy: its progress, then its error and output once done.
    struct ExportSession {
        QString outputPath;
        std::atomic<float> progress{0.0f};
        std::atomic<bool> done{false};
        MaybeError error;
    };

    // Instance form of the join. Returns true when the join was started, false when there is no file at
    // `audioPath` (or it is empty): then the video is copied to the output name, and the completion gets
    // (output path, the copy's error or nothing). `preset` must be kAVAssetExportPresetPassthrough; any
    // other ends in an error completion. `needClipAudio` is accepted; the sound is always cut at the
    // video's end.
    bool combinerWithVideoPath(const QString &videoPath, const QString &audioPath, bool needClipAudio,
                               const QString &preset, Progress progress, Complention complention);
    // Class form: the same join, holding no state on an instance; its file has the index at the front
    // (for playback over a network).
    static bool classCombinerWithVideoPath(const QString &videoPath, const QString &audioPath, bool needClipAudio,
                                           const QString &preset, Progress progress, Complention complention);

    // The sound of a video into an M4A at `audioPath`, or at "<video less extension>-final.m4a" when it is
    // empty. False (and no completion) when there is no file at `videoPath`.
    bool separateAudioFromVideo(const QString &videoPath, const QString &audioPath, Complention complention);
    static bool classSeparateAudioFromVideo(const QString &videoPath, const QString &audioPath, Complention complention);

    // Export of a recording to `toPath`. compress 0 keeps the video (joined with the sound file when
    // there is one); 1 and 2 re-encode the picture at videoSize and fps with 0.05 or 0.02 bit per pixel
    // per frame and a key frame every 300 frames, then put the sound back without re-encoding (the sound
    // file's, else the recording's own). Returns false when the video cannot be read or the destination
    // written, or when the destination is one of the files being read; the completion then runs before
    // the call returns, as it does for the plain copy of level 0 without sound. Otherwise progress and
    // the completion come on the main queue. The destination is replaced only by a complete file, and
    // nothing beside it is touched (temporary files have unique names and are removed).
    static bool compressVideoPath(const QString &videoPath, const QString &audioPath, const QString &toPath,
                                  QSizeF videoSize, float fps, unsigned compress, Progress progress,
                                  Complention complention);

    // Properties of the latest join on this instance (main thread). assetExport, mixComposition and
    // compositionVideoTrack are cleared when that join completes; the other two remain.
    const Complention &complention() const { return m_props->complention; }
    std::shared_ptr<Composition> mixComposition() const { return m_props->mixComposition; }
    std::shared_ptr<CompositionTrack> compositionCommentaryTrack() const { return m_props->commentaryTrack; }
    std::shared_ptr<CompositionTrack> compositionVideoTrack() const { return m_props->videoTrack; }
    std::shared_ptr<ExportSession> assetExport() const { return m_props->assetExport; }

private:
    struct Props {
        Complention complention;
        std::shared_ptr<Composition> mixComposition;
        std::shared_ptr<CompositionTrack> commentaryTrack;
        std::shared_ptr<CompositionTrack> videoTrack;
        std::shared_ptr<ExportSession> assetExport;
    };
    std::shared_ptr<Props> m_props = std::make_shared<Props>();
};

} // namespace zv
