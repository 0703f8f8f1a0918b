#pragma once
// How the program ends when asked to (the Quit command of the main menu or the status item, SIGTERM,
// SIGINT, SIGHUP, the session's end). The first request finishes every running recording and waits for
// the shell to save and list it, with every "recording stopped" card answered as its "Save" would be;
// then the loop ends and every window closes with it. Nothing waits longer than kFinishSeconds: what is
// still being written then is closed as it stands (found and listed at the next start). A request while
// finishing ends the program at once, after the audio devices are restored.
//
// A plain class over its steps, so that the order and the deadline are tested without a program. Main
// thread only; timed through Dispatch::after.
#include <functional>
#include <memory>

namespace zv {

class QuitSequence {
public:
    static constexpr double kFinishSeconds = 4.0;

    struct Steps {
        std::function<bool()> recording;                                  // does any recording run?
        std::function<void()> answerCards;                                // as their "Save" would
        std::function<void(std::function<void()> done)> finishRecordings; // done: all saved and listed
        std::function<void()> exit;     // ends the loop; the windows close and the devices are restored
        std::function<void()> exitNow;  // ends the process at once, after the devices are restored
    };

    explicit QuitSequence(Steps steps) : m_steps(std::move(steps)) {}

    void request();
    bool finishing() const { return m_finishing; }

private:
    void exitOnce();

    Steps m_steps;
    bool m_finishing = false;
    bool m_exited = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace zv
