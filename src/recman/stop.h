// A stop the whole process asked for (the program's signal handler sets a flag it owns): every
// wait of the record manager that could last (a statement on a file or on the server, a wait
// for a lock) looks at it and gives up, so a program told to end never hangs in a call. The
// flag is the caller's; this only reads it, and from any thread.
#pragma once

#include <csignal>

namespace recman {

// Set once at start-up by the program (btrcall.h: SetStopFlag); nullptr means never.
void SetStopFlag(const volatile std::sig_atomic_t* flag);

// True once the flag is set. Cheap: one load and one read of the flag.
bool StopRequested();

}  // namespace recman
