// The access list of a private folder on Windows, apart from the file system: for the tests,
// also where the file system shows another (Wine makes one up from the Unix mode).
#pragma once

#include <windows.h>

#include <vector>

/// The security descriptor that a private folder is made with: one entry, allowing the current
/// user full control, passed down to what is made inside; protected, so that nothing of the
/// parent folder's entries comes in. Throws std::runtime_error when Windows cannot build it.
class PrivateDescriptor {
 public:
  PrivateDescriptor();
  PrivateDescriptor(const PrivateDescriptor&) = delete;
  PrivateDescriptor& operator=(const PrivateDescriptor&) = delete;
  SECURITY_DESCRIPTOR* get() { return &descriptor_; }

 private:
  std::vector<BYTE> user_;
  std::vector<BYTE> list_;
  SECURITY_DESCRIPTOR descriptor_;
};

/// True when `descriptor` lets only the current user in: one entry, allowing the user full
/// control; for a folder (`folder`) also protected.
bool only_the_user(PSECURITY_DESCRIPTOR descriptor, bool folder);
