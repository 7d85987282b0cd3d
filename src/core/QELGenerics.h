/*
 * Wraps a value so each read and write goes through a policy's begin and end calls, paired by
 * scoped guards. TAtomicType owns its policy, takes the read guard to copy the value out and takes
 * the write guard to assign it.
 */
#pragma once
// Values guarded by a lock policy; reads and writes of one value exclude each other.

#include <memory>
#include <mutex>

namespace Nqelthreads {

// Reads and writes share one lock.
class TCriticalSectionSyncPolicy
{
public:
    void BeginRead() { FLock.lock(); }
    void EndRead() { FLock.unlock(); }
    void BeginWrite() { FLock.lock(); }
    void EndWrite() { FLock.unlock(); }

private:
    // A std::mutex is not recursive: reading or writing one value again on a thread that already
    // holds its lock is undefined.
    std::mutex FLock;
};

template <class Policy> class TSyncReadLock
{
public:
    explicit TSyncReadLock(Policy *policy) : FPolicy(policy)
    {
        // A null policy makes the guard do nothing.
        if (FPolicy) FPolicy->BeginRead();
    }
    ~TSyncReadLock()
    {
        if (FPolicy) FPolicy->EndRead();
    }
    TSyncReadLock(const TSyncReadLock &) = delete;
    TSyncReadLock &operator=(const TSyncReadLock &) = delete;

private:
    Policy *FPolicy;
};

template <class Policy> class TSyncWriteLock
{
public:
    explicit TSyncWriteLock(Policy *policy) : FPolicy(policy)
    {
        if (FPolicy) {
            FPolicy->BeginWrite();
            FHeld = true;
        }
    }
    ~TSyncWriteLock() { Unlock(); }
    TSyncWriteLock(const TSyncWriteLock &) = delete;
    TSyncWriteLock &operator=(const TSyncWriteLock &) = delete;
    // Releases the lock before the scope ends; FHeld keeps the destructor from ending the write a
    // second time.
    void Unlock()
    {
        if (FPolicy && FHeld) {
            FPolicy->EndWrite();
            FHeld = false;
        }
    }

private:
    Policy *FPolicy;
    bool FHeld = false;
};

} // namespace Nqelthreads

namespace Nqelgenerics {

template <class Policy> class TAtomicSyncType
{
public:
    explicit TAtomicSyncType(Policy *policy) : FPolicy(policy) {}

protected:
    Policy *FPolicy;
};

template <class T, class Policy = Nqelthreads::TCriticalSectionSyncPolicy>
class TAtomicType : public TAtomicSyncType<Policy>
{
public:
    explicit TAtomicType(const T &value = T())
        : TAtomicSyncType<Policy>(nullptr), FOwned(std::make_unique<Policy>()), FValue(value)
    {
        // The base is built before FOwned exists, so it gets null, and the owned policy's pointer
        // is set here.
        this->FPolicy = FOwned.get();
    }
    TAtomicType(const TAtomicType &) = delete;
    TAtomicType &operator=(const TAtomicType &) = delete;

    operator T() const
    {
        Nqelthreads::TSyncReadLock<Policy> lock(this->FPolicy);
        return FValue;
    }
    TAtomicType &operator=(const T &value)
    {
        Nqelthreads::TSyncWriteLock<Policy> lock(this->FPolicy);
        FValue = value;
        return *this;
    }

private:
    std::unique_ptr<Policy> FOwned;
    T FValue;
};

} // namespace Nqelgenerics
