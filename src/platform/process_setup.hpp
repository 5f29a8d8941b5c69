#pragma once

namespace tarvo::platform {
void prepare_process();
}  // namespace tarvo::platform
