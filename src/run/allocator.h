// How the program's memory is handed out by the C library.
#pragma once

namespace duowalk {

// Every instant makes and frees work matrices of up to (2N+1)^2 amplitudes.
// By default the C library maps blocks that large afresh and unmaps them on
// free, so every instant faults its pages in again, and on a process with
// many threads each fault also interrupts every core to flush its address
// cache. Keeping freed memory in the process lets every instant reuse pages
// already mapped; the peak memory stays that of the largest instant.
void keep_freed_memory();

}  // namespace duowalk
