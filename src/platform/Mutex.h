#pragma once

#include <pthread.h>

// A plain mutex for code that shares a buffer with a worker thread.  Each
// function returns the system's result: 0 on success, an error number
// otherwise (EINVAL for a null mutex).
int InitMutex(pthread_mutex_t* mutex);
int DestroyMutex(pthread_mutex_t* mutex);
int LockMutex(pthread_mutex_t* mutex);
int UnlockMutex(pthread_mutex_t* mutex);

// Holds the mutex for the guard's lifetime, so no path out of a scope keeps it.
class CMutexLock
{
public:
    explicit CMutexLock(pthread_mutex_t* mutex) : m_pMutex(mutex)
    {
        if (LockMutex(m_pMutex) != 0)
            m_pMutex = nullptr;
    }
    ~CMutexLock()
    {
        if (m_pMutex != nullptr)
            UnlockMutex(m_pMutex);
    }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

    // False when locking failed (the mutex is then not held).
    bool IsLocked() const { return m_pMutex != nullptr; }

private:
    pthread_mutex_t* m_pMutex = nullptr;
};
