#include "app/shell/Application.h"
#include "app/shell/Program.h"

int main(int argc, char **argv)
{
    return zv::runGuarded(argc, argv, [](zv::Application &app) { zv::startProgram(app); });
}
