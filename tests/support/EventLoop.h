#pragma once
// Spinning the main event loop from a test.
#include <functional>

namespace zv::test {

// Processes events until pred() holds or timeoutSeconds pass; returns pred()'s last answer.
bool waitUntil(const std::function<bool()> &pred, double timeoutSeconds = 5.0);
// Processes events for the given time.
void spin(double seconds);

} // namespace zv::test
