#include "EngineSignal.h"

#include <signal.h>

// Exported by JavaScriptCore; its declaration is in a header the engine does
// not install. The environment variable JSC_SIGNAL_FOR_GC would do the same,
// but the engine complains of an "invalid option" at every start.
extern "C" bool JSConfigureSignalForGC(int signal);

namespace nimbrel {

int MoveEngineSignalOffUsr1() {
    // Near the top of the range: libraries that take a real-time signal
    // for themselves usually take the first ones.
    const int engineSignal = SIGRTMAX - 3;
    return JSConfigureSignalForGC(engineSignal) ? engineSignal : SIGUSR1;
}

}  // namespace nimbrel
