#pragma once

// In a sanitizer build, what the web engine allocates while one object
// lives is left out of the leak check. A new view leaves a few of the
// engine's objects holding each other in a cycle for the life of the
// process, made in functions the engine's library does not export, so no
// suppression can name them; what is made here is the engine's alone.

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace nimbrel {

class EngineOwnAllocations {
public:
#if defined(__SANITIZE_ADDRESS__)
    EngineOwnAllocations() { __lsan_disable(); }
    ~EngineOwnAllocations() { __lsan_enable(); }
#else
    EngineOwnAllocations() = default;
#endif
    EngineOwnAllocations(const EngineOwnAllocations&) = delete;
    EngineOwnAllocations& operator=(const EngineOwnAllocations&) = delete;
};

}  // namespace nimbrel
