#include "memory_use.h"

#include <malloc.h>

void ReturnBigBuffersToTheSystem() {
    // 4 MiB: a 1080p frame (6 MB) and up is mapped; smaller ones, reused many times a
    // second, stay in the heap, where reusing them costs no page faults.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
}
