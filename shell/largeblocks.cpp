#include "shell/largeblocks.h"

// Any C library header says which library this is.
#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void mapLargeBlocksOnTheirOwn() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}
