/*
 * Ends through quick_exit, which runs only the handlers registered with at_quick_exit.
 */
#include "platform/process_end.h"

#include <cstdlib>

void end_process_now(int status) { std::quick_exit(status); }

void before_process_end(void (*undo)()) { std::at_quick_exit(undo); }
