/*
 * Checks that CMutexLock holds a mutex for exactly its scope and that the mutex functions answer a
 * null pointer with EINVAL.
 */
#include "platform/Mutex.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(Mutex, GuardHoldsTheMutexForItsScope)
{
    pthread_mutex_t mutex;
    ASSERT_EQ(InitMutex(&mutex), 0);
    {
        CMutexLock lock(&mutex);
        EXPECT_TRUE(lock.IsLocked());
        EXPECT_EQ(pthread_mutex_trylock(&mutex), EBUSY);
    }
    // Succeeds only if the guard has unlocked; it takes the mutex again, so the unlock must come
    // before LockMutex, which would otherwise block.
    ASSERT_EQ(pthread_mutex_trylock(&mutex), 0);
    EXPECT_EQ(UnlockMutex(&mutex), 0);
    EXPECT_EQ(LockMutex(&mutex), 0);
    EXPECT_EQ(UnlockMutex(&mutex), 0);
    EXPECT_EQ(DestroyMutex(&mutex), 0);
}

TEST(Mutex, NullMutexIsAnError)
{
    EXPECT_EQ(InitMutex(nullptr), EINVAL);
    EXPECT_EQ(LockMutex(nullptr), EINVAL);
    EXPECT_EQ(UnlockMutex(nullptr), EINVAL);
    EXPECT_EQ(DestroyMutex(nullptr), EINVAL);
    CMutexLock lock(nullptr);
    EXPECT_FALSE(lock.IsLocked());
}
