#include "platform/program_folder.h"

// On Linux the working folder is the one it was started in: a terminal's, or the service unit's
// WorkingDirectory.
void work_in_program_folder() {}
