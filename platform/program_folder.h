// The folder a program works in. On Windows it is the folder that holds the program, wherever it
// was started from: a shortcut, the Startup folder or a task without "Start in" would otherwise
// leave it in Windows' own folder, and the session's keys would go there.
#pragma once

#include <string>

/// On Windows, makes the folder that holds the running program its working folder, and makes
/// sure that files can be made there (the session, account.txt), before anything is read or
/// asked: throws std::runtime_error, in one line naming the folder and the reason, when it
/// cannot be entered or written. Elsewhere the working folder stays the one the program was
/// started in (a service's is its unit's).
void work_in_program_folder();

/// The folder whose signal-reader.env a program that works in its own folder reads (UTF-8), as
/// work_in_program_folder would make it the working folder, without entering it: on Windows the
/// folder that holds the program, elsewhere the working folder.
std::string program_settings_folder();
