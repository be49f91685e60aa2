// Ending the process at once: TDLib's threads outlive main, and an ordinary exit would tear its
// crypto library down under them (a crash at exit).
#pragma once

/// Ends the process with `status` at once: no exit handlers, no destructors of statics, and on
/// Windows no library's detach code either. What must be written is flushed by the caller first.
[[noreturn]] void end_process_now(int status);
