/*
 * Derives a priority from a policy's range and applies it to a thread.
 */
#include "platform/WorkerPriority.h"

#include <sched.h>

int WorkerPriority(int policy)
{
    const int lowest = sched_get_priority_min(policy);
    const int highest = sched_get_priority_max(policy);
    // A range of 1 to 99 gives 1 + 98 / 4 = 25.
    return lowest + (highest - lowest) / 4;
}

void LowerToWorkerPriority(pthread_t thread)
{
    sched_param parameters{};
    parameters.sched_priority = WorkerPriority(SCHED_OTHER);
    pthread_setschedparam(thread, SCHED_OTHER, &parameters);
}
