#pragma once

// Keeps the software GL driver loaded until the process ends.  Mesa unloads
// it when the last context goes; what the driver keeps for the process then
// shows as leaks from an unknown module, which no suppression can name.  With
// the driver pinned, tests/lsan.supp names it.
#include <dlfcn.h>

inline void PinGLDriver()
{
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                             "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
        (void)dlopen(path, RTLD_LAZY | RTLD_NODELETE);
}
