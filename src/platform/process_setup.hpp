#pragma once

namespace tarvo::platform {

// Makes the process ready for its toolkits: called first in main, before any thread or display
// connection exists. Several threads open their own display connections and the toolkits take
// their locks from the first one made, so this cannot wait until a thread needs it.
void prepare_process();

// Tells the user that the program could not start (no display, no window): on the error output
// when it has one (a console, a pipe, a file), otherwise in a message box where the system has them.
void report_startup_failure(const char* message);
// Blocks of a megabyte and more go back to the system when freed. Without it the allocator may
// keep, per thread, the freed growth buffers of large messages, so the process holds far more
// than it uses. Called before the threads that read messages start.
void return_large_blocks_when_freed();

}  // namespace tarvo::platform
