#include "common/memory_use.h"

#include <malloc.h>

void ReturnBigBuffersToTheSystem() {
    // 16 MiB: a 4K frame (25 MB) and up is mapped; smaller ones, reused many times a
    // second, stay in the heap, where reusing them costs no page faults. The networks'
    // 1080p blobs and outputs (about 7 MB, made anew by each forward call) faulted their
    // pages in on every frame at 4 MiB: 7 % of a 1080p analysis, 5 % of a 4K job, for 6 MB
    // more at the peak.
    mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
    // Setting the mapping threshold also fixes the heaps' trim threshold at 128 KiB, so
    // each freed 720p frame went back to the system and the next one faulted its pages
    // in again: a tenth of a 720p save's time. Two of the largest heap buffers may stay.
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
}
