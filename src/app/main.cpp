/*
 * Hands the command line to QuorvatMain and returns its exit code.
 */
#include "gui/window/Startup.h"

int main(int argc, char** argv)
{
    return QuorvatMain(argc, argv);
}
