#include "platform/service_manager.h"

// Windows has no service manager that the reader speaks with: it runs in a console of its own
// (or from the Task Scheduler), and nothing is sent.
ServiceManager service_manager() { return {}; }
