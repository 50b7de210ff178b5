// The test program's own operator new, which a test can make fail once:
// an allocation the program's code does not expect to fail.
#pragma once

#include <cstddef>

namespace testing_support {

// The next allocation of at least `bytes`, on any thread, fails.
void FailNextAllocationOf(size_t bytes);
// The next allocation on the calling thread fails.
void FailNextAllocationHere();
// Whether an allocation made to fail has failed (and clears the answer).
bool AllocationFailed();

}  // namespace testing_support
