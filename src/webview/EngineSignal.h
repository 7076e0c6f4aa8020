#pragma once

namespace nimbrel {

// The JavaScript engine suspends its threads for garbage collection with a
// signal of its own, SIGUSR1 unless told otherwise, and crashes when that
// signal comes from outside (a desktop's or a person's `kill -USR1`). It is
// given a real-time signal instead; this must run before the engine starts.
// Answers the signal the engine now uses.
int MoveEngineSignalOffUsr1();

}  // namespace nimbrel
