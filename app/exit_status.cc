/*
 * Maps the failure that ended a run to its exit status and report.
 */
#include "app/exit_status.h"

#include <ostream>

#include "messaging/client.h"

int end_after(const std::exception& failure, std::ostream& out, std::ostream& err, int stop_signal) {
  out.flush();
  const auto* stopped = dynamic_cast<const Stopped*>(&failure);
  // A Stopped with stop_signal 0 is treated as signal 2, giving stopped_status(2).
  if (stopped != nullptr || stop_signal != 0) return stopped_status(stop_signal != 0 ? stop_signal : 2);
  err << failure.what() << std::endl;
  const auto* client_failure = dynamic_cast<const ClientError*>(&failure);
  return client_failure != nullptr && client_failure->kind() == FailureKind::login_needed ? login_needed_status : failure_status;
}
