#pragma once
// Puts the program together on its application object: one copy per user and display (a later launch
// brings the running one's main window up and ends), string tables, the windows this build has, and the
// application delegate's launch. main() runs it inside the guard of runGuarded. When another copy runs,
// the application ends before its loop with status 0, and startProgram answers false.
namespace zv {

class Application;
bool startProgram(Application &app);

} // namespace zv
