#include "platform/console.h"

// POSIX streams never change what is written.
void use_binary_standard_output() {}
