#pragma once

#include <vector>

namespace nimbrel::signals {

// The signals that ask the program to end: every catchable one whose
// default would end it (logout, kill, Ctrl-C, a lost terminal, the timers,
// the user signals, the real-time ones), but not the faults, whose core dump
// is the only report of the fault, nor SIGQUIT, which asks for a core dump.
// `engineSignal` and SIGXCPU are left out: the JavaScript engine suspends
// its threads with the one and handles the other itself.
std::vector<int> Closing(int engineSignal);

// The signals that ask for a core dump end the program with one, whatever
// the program was started with: an ignored SIGQUIT (a shell's background
// job) becomes the default again, and these signals are unblocked. SIGSEGV
// and SIGBUS sent by a process end it at once; the JavaScript engine, which
// handles the faults of its own code, would otherwise take the first one
// and drop it. Call before the engine starts.
void KeepCoreDumpSignals();

// From now on each closing signal runs `close(data)` on the main loop, once
// per signal received, and SIGPIPE is ignored (a write to a closed pipe is
// an error to report, not a reason to end).
void CloseOn(void (*close)(void* data), void* data, int engineSignal);

}  // namespace nimbrel::signals
