/*
 * Replaces the program's global operator new and delete with malloc and free so a test can make
 * one allocation fail. Two triggers arm a failure: a byte threshold shared by all threads, and a
 * flag for the calling thread's next allocation. A failed allocation sets a flag that
 * AllocationFailed reads and clears; throwing forms raise std::bad_alloc, nothrow forms return
 * null.
 */
#include "tests/engine/failing_allocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> failFrom{0};  // 0: no allocation is made to fail by size
std::atomic<bool> failed{false};
thread_local bool failHere = false;

bool ShallFail(size_t size) {
    if (failHere) {
        failHere = false;
        return true;
    }
    size_t from = failFrom.load();
    // Swapping the threshold back to 0 disarms it, so when two threads reach it at once only the
    // winner fails.
    return from != 0 && size >= from && failFrom.compare_exchange_strong(from, 0);
}

void* Allocate(size_t size) noexcept {
    if (ShallFail(size)) {
        failed.store(true);
        return nullptr;
    }
    // malloc(0) may return null, so a zero-byte request asks for one byte.
    return std::malloc(size > 0 ? size : 1);
}

void* AllocateOrThrow(size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace testing_support {

void FailNextAllocationOf(size_t bytes) { failFrom.store(bytes); }
void FailNextAllocationHere() { failHere = true; }
bool AllocationFailed() { return failed.exchange(false); }

}  // namespace testing_support

// Every form of the ordinary operator new and delete, on malloc and free.
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
