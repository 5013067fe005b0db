// How many cores this process may run on.
#pragma once

// The cores the process is allowed (its affinity, as taskset or a cluster's job set it),
// or all the machine's when that cannot be told; at least 1.
unsigned UsableCores();
