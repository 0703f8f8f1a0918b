#pragma once
// A 1 kHz tone at half of full scale played into an output of the test sound server, switched on and
// off at once (the render callback reads the switch), for tests that need sound at a known moment.
#include <QString>

#include <memory>

namespace zv::test {

class TonePlayer {
public:
    TonePlayer();
    ~TonePlayer();
    // Starts the (silent) stream on the output; false when the server refused it.
    bool start(const QString &outputUID);
    void setOn(bool on);
    // The steady-clock time (seconds, the clock of captureNow) at which the last switch-on reached the
    // output: when the first tone sample was rendered, plus the stream's buffer. 0 before.
    double lastOnset() const;
    static constexpr double kBufferSeconds = 0.02;

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace zv::test
