#include "common/memory_use.h"

#include <malloc.h>

void ReturnBigBuffersToTheSystem() {
    // 4 MiB: a 1080p frame (6 MB) and up is mapped; smaller ones, reused many times a
    // second, stay in the heap, where reusing them costs no page faults.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    // Setting the mapping threshold also fixes the heaps' trim threshold at 128 KiB, so
    // each freed 720p frame went back to the system and the next one faulted its pages
    // in again: a tenth of a 720p save's time. Two such frames may stay.
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
}
