// How the program's memory is handed out, set once at start by every front end.
#pragma once

// Gives every big buffer (a 4K frame, an encoder's 4K picture plane) a mapping of its
// own that goes back to the system when it is freed. Left to itself, glibc raises its
// mapping threshold after the first such buffer is freed and serves later frames from
// the per-thread heaps of the analysis workers and the export's threads, where they
// stay resident: analysing then saving a 4K movie peaked 120 MB higher. Up to 32 MiB
// freed at the top of a heap is kept there, so smaller buffers reuse their pages.
void ReturnBigBuffersToTheSystem();
