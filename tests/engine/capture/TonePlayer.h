#pragma once
// A tone played into an output of the test sound server (or the default output), switched on and off at
// once (the render callback reads the switch), for tests that need sound at a known moment.
#include <QString>

#include <memory>

namespace zv::test {

class TonePlayer {
public:
    explicit TonePlayer(double hz = 1000, float amplitude = 0.5f);
    ~TonePlayer();
    // Starts the (silent) stream on the output of that uid, the default output when empty; false when the
    // server refused it.
    bool start(const QString &outputUID);
    void setOn(bool on);
    // The steady-clock time (seconds, the clock of captureNow) at which the last switch-on is heard: when
    // its first tone sample leaves the output, after what the stream and the output hold before it (the
    // stream's timing info). 0 before the first.
    double lastOnset() const;
    // What the stream keeps queued: enough that a loaded machine does not starve it (a gap in what is
    // played would be taken for one in what is recorded); lastOnset() accounts for it.
    static constexpr double kBufferSeconds = 0.2;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace zv::test
