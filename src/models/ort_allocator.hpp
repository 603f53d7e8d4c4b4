// The CPU allocator that sessions use in place of the runtime's own arena. The arena keeps
// every block it ever took until the session is released, and takes its memory from the heap
// in 4 KiB pages, so the first runs after a load spend much of their time in page faults and
// the process keeps the largest run's working memory for good. Here blocks of 4 MiB and more
// (the activations and the planned block of a run) are mapped on their own with huge pages;
// a freed one is kept for reuse within the run and unmapped by return_session_memory once the
// run has ended. Smaller blocks come from the heap.
//
// Threads: any; the runtime may call it from several threads at once.
#pragma once

#include <onnxruntime_cxx_api.h>

namespace quorv {

// The process-wide allocator, built on first use and never destroyed (sessions may be
// released during exit).
OrtAllocator* session_allocator();

// Unmaps the blocks freed since the last call; called when a run has ended.
void return_session_memory();

}  // namespace quorv
