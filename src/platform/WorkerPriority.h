#pragma once

// Background workers (index loaders, searches, alignments, minimisations) run
// a quarter of the way up from the lowest priority of their scheduling policy,
// so that the GUI thread stays responsive while they work.
#include <pthread.h>

// min + (max - min) / 4 of the policy's priority range, truncated toward zero.
int WorkerPriority(int policy);
// Gives a running thread the worker priority of the default policy.
void LowerToWorkerPriority(pthread_t thread);
