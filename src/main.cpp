/*
 * Hands startProgram to runGuarded, whose result becomes the exit status.
 */
#include "app/Application.h"
#include "app/Program.h"

int main(int argc, char **argv)
{
    return zv::runGuarded(argc, argv, [](zv::Application &app) { zv::startProgram(app); });
}
