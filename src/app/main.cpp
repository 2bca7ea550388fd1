#include "gui/shell/Startup.h"

int main(int argc, char** argv)
{
    return QuorvatMain(argc, argv);
}
