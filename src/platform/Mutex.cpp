/*
 * Forwards to the pthread calls, answering EINVAL for null. The mutex has default attributes, so a
 * thread must not lock it again while holding it.
 */
#include "platform/Mutex.h"

#include <cerrno>

int InitMutex(pthread_mutex_t* mutex)
{
    return mutex != nullptr ? pthread_mutex_init(mutex, nullptr) : EINVAL;
}

int DestroyMutex(pthread_mutex_t* mutex)
{
    return mutex != nullptr ? pthread_mutex_destroy(mutex) : EINVAL;
}

int LockMutex(pthread_mutex_t* mutex)
{
    return mutex != nullptr ? pthread_mutex_lock(mutex) : EINVAL;
}

int UnlockMutex(pthread_mutex_t* mutex)
{
    return mutex != nullptr ? pthread_mutex_unlock(mutex) : EINVAL;
}
