// The working folder on Windows in its parts, for the tests: the folder of any program path, and
// the check of a folder's writability.
#pragma once

#include <string>

/// Returns "" when a file can be made in `folder` (wide, without a trailing backslash), else
/// Windows' reason. The file it makes to find out is hidden and deleted when closed, so that
/// nothing is left behind, even by a process ended in between.
std::string why_not_writable(const std::wstring& folder);

/// Makes the folder of `program` (a full path, wide) the working folder, as
/// work_in_program_folder does for the running program, with its checks.
void enter_program_folder(const std::wstring& program);
