// Ending the process at once: TDLib's threads outlive main, and an ordinary exit would tear its
// crypto library down under them (a crash at exit).
#pragma once

/// Ends the process with `status` at once: no exit handlers, no destructors of statics, and on
/// Windows no library's detach code either. What must be written is flushed by the caller first;
/// what was registered with before_process_end is run first.
[[noreturn]] void end_process_now(int status);

/// Registers `undo`, which puts back something that the program changed outside itself (the
/// console's code page), to run when end_process_now ends the process. A few at most.
void before_process_end(void (*undo)());
