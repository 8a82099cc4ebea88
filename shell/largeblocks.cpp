#include "shell/largeblocks.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void mapLargeBlocksOnTheirOwn() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}
