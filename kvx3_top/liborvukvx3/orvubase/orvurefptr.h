// Reference-counting holder: a Referent carries the count and the object (possibly none);
// every ORVURefPtr that points at it holds one reference. The last holder to let go
// destroys the object and then the referent.
#pragma once

#include <cstdint>

#include "system/orvuatomic.h"

template <typename T>
class Referent
{
public:
    // A new referent starts with the one reference of the holder that makes it.
    explicit Referent(T* object = nullptr) : mCount(1), mpObject(object) {}

    Referent(const Referent&) = delete;
    Referent& operator=(const Referent&) = delete;

    void AddRef() { ORVUAtomic::Increment(&mCount); }

    // Drops one reference. A count already at 0 is left alone; at 0 the object, if any,
    // and then the referent itself are destroyed.
    void RemoveRef()
    {
        if (mCount == 0)
            return;
        if (ORVUAtomic::Decrement(&mCount) == 0) {
            delete mpObject;
            mpObject = nullptr;
            delete this;
        }
    }

    T* Get() const { return mpObject; }
    uint32_t Count() const { return mCount; }

private:
    // Only RemoveRef destroys a referent.
    ~Referent() = default;

    volatile uint32_t mCount;
    T* mpObject;
};

template <typename T>
class ORVURefPtr
{
public:
    // Holds a referent of its own, with the given object or none.
    explicit ORVURefPtr(T* object = nullptr) : mpRef(new Referent<T>(object)) {}
    ORVURefPtr(const ORVURefPtr& other) : mpRef(other.mpRef) { mpRef->AddRef(); }
    ORVURefPtr& operator=(const ORVURefPtr& other)
    {
        if (mpRef != other.mpRef) {
            other.mpRef->AddRef();
            mpRef->RemoveRef();
            mpRef = other.mpRef;
        }
        return *this;
    }
    ~ORVURefPtr() { mpRef->RemoveRef(); }

    // Drops this holder's reference and takes a new referent with the given object or none.
    void Reset(T* object = nullptr)
    {
        Referent<T>* fresh = new Referent<T>(object);
        mpRef->RemoveRef();
        mpRef = fresh;
    }

    T* Get() const { return mpRef->Get(); }
    T* operator->() const { return mpRef->Get(); }
    T& operator*() const { return *mpRef->Get(); }
    explicit operator bool() const { return mpRef->Get() != nullptr; }
    // References to this holder's referent, this one included.
    uint32_t UseCount() const { return mpRef->Count(); }

private:
    Referent<T>* mpRef;
};
