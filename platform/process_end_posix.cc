#include "platform/process_end.h"

#include <cstdlib>

void end_process_now(int status) { std::quick_exit(status); }
