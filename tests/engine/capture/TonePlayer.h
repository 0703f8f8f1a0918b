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

private:
    struct State;
    std::unique_ptr<State> d;
};

} // namespace zv::test
