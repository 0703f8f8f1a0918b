#include "app/shell/Application.h"

#include "platform/core/Strings.h"

int main(int argc, char **argv)
{
    return zv::runGuarded(argc, argv, [](zv::Application &) { zv::installTranslations(); });
}
