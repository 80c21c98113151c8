// How many threads a long text's work is spread over.
#pragma once

// The processors this process may run on: where it is bound to some of the machine's (taskset, a
// container's set of processors), those; at least 1.
unsigned AvailableProcessors();

// Those left beside a long text's converting and writing threads, for the threads that help them:
// at least 1.
unsigned ProcessorsBesideConversion();
