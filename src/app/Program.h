#pragma once
// Puts the program together on its application object: string tables, the windows this build has, and
// the application delegate's launch. main() runs it inside the guard of runGuarded.
namespace zv {

class Application;
void startProgram(Application &app);

} // namespace zv
