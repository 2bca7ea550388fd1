// The list runner "DodEziDaza <document> -v <level> -g <front-end pid> -r
// <release> -m <monitor port>", started by the submit helper for each
// submitted document.  SIGTERM ends the running engine and the list.
#include "ListRunner.h"
#include "VolumeStep.h"

#include <csignal>
#include <cstdio>
#include <memory>

#include <signal.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnTerminate(int)
{
    g_stop = 1;
}

} // namespace

int main(int argc, char** argv)
{
    CListOptions options;
    if (!ParseListOptions(argc, argv, options)) {
        std::fputs(ListUsage(), stderr);
        return 2;
    }
    // The list leads its own process group: stopping it reaches no one else.
    (void)::setpgid(0, 0);
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    CListRunner runner(options, g_stop);
    runner.AddStep(std::make_unique<CVolumeStep>(g_stop));
    return runner.Run();
}
