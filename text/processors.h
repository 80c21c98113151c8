// How many threads a long text's work is spread over.
#pragma once

// The processors this process may run on: where it is bound to some of the machine's (taskset, a
// container's set of processors), those; at least 1.
unsigned AvailableProcessors();
