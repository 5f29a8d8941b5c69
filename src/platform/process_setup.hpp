#pragma once

namespace tarvo::platform {

// Makes the process ready for its toolkits: called first in main, before any thread or display
// connection exists. Several threads open their own display connections and the toolkits take
// their locks from the first one made, so this cannot wait until a thread needs it.
void prepare_process();

}  // namespace tarvo::platform
