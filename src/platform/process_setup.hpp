#pragma once

namespace tarvo::platform {

// Makes the process ready for its toolkits: called first in main, before any thread or display
// connection exists. Several threads open their own display connections and the toolkits take
// their locks from the first one made, so this cannot wait until a thread needs it.
void prepare_process();

// Blocks of a megabyte and more go back to the system when freed. Without it the allocator may
// keep, per thread, the freed growth buffers of large messages, so the process holds far more
// than it uses. Called before the threads that read messages start.
void return_large_blocks_when_freed();

}  // namespace tarvo::platform
