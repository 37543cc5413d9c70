// Shared<T>: the handle through which copies of a connection entry share one stopwatch,
// one file record or one thread record. It is one pointer wide, so the entry fields that
// hold one keep the width of the plain reference they stand for, and the object behind it
// is released exactly once, when the last handle lets go of it.
//
// Hosts only ever see these handles inside entries; the library creates and copies them.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

template <class T>
class Shared {
public:
    Shared() noexcept = default;

    // Makes a new object owned by one handle. Returns an empty handle when memory is
    // exhausted (the library never lets an allocation failure escape as an exception).
    template <class... Args>
    static Shared Make(Args&&... args) noexcept {
        Shared handle;
        handle.box_ = new (std::nothrow) Box{T(std::forward<Args>(args)...), {1u}};
        return handle;
    }

    Shared(const Shared& other) noexcept : box_(other.box_) { Retain(); }
    // Assigning a handle to itself finds the same object and changes nothing.
    // NOLINTNEXTLINE(bugprone-unhandled-self-assignment)
    Shared& operator=(const Shared& other) noexcept {
        if (box_ != other.box_) {
            Box* old = box_;
            box_ = other.box_;
            Retain();
            Release(old);
        }
        return *this;
    }
    ~Shared() { Release(box_); }

    // Lets go of the object (released if this was the last handle); the handle is empty.
    void reset() noexcept {
        Box* old = box_;
        box_ = nullptr;
        Release(old);
    }

    T* get() const noexcept { return box_ ? &box_->value : nullptr; }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return box_->value; }
    explicit operator bool() const noexcept { return box_ != nullptr; }
    bool operator==(const Shared& other) const noexcept { return box_ == other.box_; }
    bool operator!=(const Shared& other) const noexcept { return box_ != other.box_; }

    // Number of handles that share the object (0 for an empty handle); for tests.
    uint32_t use_count() const noexcept {
        return box_ ? box_->refs.load(std::memory_order_acquire) : 0u;
    }

private:
    struct Box {
        T value;
        std::atomic<uint32_t> refs;
    };

    void Retain() noexcept {
        if (box_) box_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    static void Release(Box* box) noexcept {
        if (box && box->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box;
    }

    Box* box_ = nullptr;
};
