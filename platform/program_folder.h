// The folder a program works in. On Windows it is the folder that holds the program, wherever it
// was started from: a shortcut, the Startup folder or a task without "Start in" would otherwise
// leave it in Windows' own folder, and the session's keys would go there.
#pragma once

/// On Windows, makes the folder that holds the running program its working folder, and makes
/// sure that files can be made there (the session, account.txt), before anything is read or
/// asked: throws std::runtime_error, in one line naming the folder and the reason, when it
/// cannot be entered or written. Elsewhere the working folder stays the one the program was
/// started in (a service's is its unit's).
void work_in_program_folder();
