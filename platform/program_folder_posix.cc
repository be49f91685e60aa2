#include "platform/program_folder.h"

#include "platform/utf8_path.h"

// On Linux the working folder is the one it was started in: a terminal's, or the service unit's
// WorkingDirectory.
void work_in_program_folder() {}

std::string program_settings_folder() { return working_folder_utf8(); }
