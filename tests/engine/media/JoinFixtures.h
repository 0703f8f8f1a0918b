#pragma once
// Helpers of the join and export tests: watching a join's callbacks, reading files back.
#include "engine/AVCombiner.h"
#include "platform/core/Dispatch.h"
#include "support/FileBytes.h"

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace zv::test {

// Records every progress and completion call of one join or export, and where it ran.
struct JoinWatch {
    std::vector<float> progress;
    int progressAfterCompletion = 0;
    bool progressOffMain = false;
    int completions = 0;
    bool completionOnMain = false;
    QString path;
    MaybeError error;

    AVCombiner::Progress onProgress()
    {
        return [this](float f) {
            progress.push_back(f);
            if (completions)
                ++progressAfterCompletion;
        };
    }
    AVCombiner::Complention onCompletion()
    {
        return [this](const QString &p, const MaybeError &e) {
            ++completions;
            completionOnMain = Dispatch::isMainThread();
            path = p;
            error = e;
        };
    }
    // Progress rose (never fell), stayed within [0, 1] and ended before the completion.
    bool progressWellFormed() const
    {
        for (size_t i = 0; i < progress.size(); ++i)
            if (progress[i] < 0 || progress[i] > 1 || (i && progress[i] < progress[i - 1]))
                return false;
        return progressAfterCompletion == 0;
    }
};

} // namespace zv::test
