/*
 * Builds and reads Windows access lists that let only the process's user in. current_user copies
 * the token's TOKEN_USER into a byte buffer, and sid_of points into that buffer. PrivateDescriptor
 * keeps that buffer and the one-entry list alive as members, because the descriptor only points at
 * them. create_private_folder passes the descriptor to CreateDirectoryW, and is_private fetches a
 * path's list and hands it to only_the_user.
 */
#include "platform/private_folder.h"
#include "platform/private_folder_win32.h"

#include <aclapi.h>

#include "platform/windows_text_win32.h"

#include <stdexcept>
#include <system_error>

namespace {

// The current user, as the process's token names it.
std::vector<BYTE> current_user() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    throw std::runtime_error("cannot read the current user's token: " + windows_error_text(GetLastError()));
  DWORD size = 0;
  // This first call only asks for the size, so its failure is expected and ignored.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  const bool read = GetTokenInformation(token, TokenUser, user.data(), size, &size);
  // The error is read before CloseHandle, which may change the last error.
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!read) throw std::runtime_error("cannot read the current user's token: " + windows_error_text(error));
  return user;
}

PSID sid_of(std::vector<BYTE>& token_user) { return reinterpret_cast<TOKEN_USER*>(token_user.data())->User.Sid; }

}  // namespace

PrivateDescriptor::PrivateDescriptor() : user_(current_user()) {
  const PSID sid = sid_of(user_);
  // The list needs room for its header, one allowed entry and the SID. The entry's struct already
  // counts the SID's first DWORD, so a few bytes are spare.
  list_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
  const auto acl = reinterpret_cast<ACL*>(list_.data());
  // SE_DACL_PROTECTED keeps the parent's inheritable entries out. The object and container inherit
  // flags pass this entry down to the files and folders made inside.
  if (!InitializeAcl(acl, static_cast<DWORD>(list_.size()), ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, sid) ||
      !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    throw std::runtime_error("cannot build a private access list: " + windows_error_text(GetLastError()));
}

bool only_the_user(PSECURITY_DESCRIPTOR descriptor, bool folder) {
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL acl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  void* entry = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present || acl == nullptr ||
      acl->AceCount != 1 || !GetSecurityDescriptorControl(descriptor, &control, &revision) || !GetAce(acl, 0, &entry))
    return false;  // no list at all lets everybody in
  // A file need not be protected: a file made inside a private folder carries only the inherited
  // entry, and that is accepted.
  if (folder && (control & SE_DACL_PROTECTED) == 0) return false;
  const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
  std::vector<BYTE> user = current_user();
  // The mask must hold every bit of FILE_ALL_ACCESS; extra bits do not fail the check.
  return allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS &&
         EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid_of(user));
}

void create_private_folder(const std::string& path) {
  // The string is UTF-8. Building the path from a u8string makes c_str give the wide form that
  // CreateDirectoryW needs.
  const std::filesystem::path folder(std::u8string(path.begin(), path.end()));
  PrivateDescriptor descriptor;
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  // An existing path keeps whatever access list it has; the descriptor is used only when the
  // folder is newly made.
  if (!CreateDirectoryW(folder.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw std::runtime_error("cannot create the directory \"" + path + "\": " + windows_error_text(GetLastError()));
  std::error_code error;
  // An error from is_directory counts as "not a folder".
  if (!std::filesystem::is_directory(folder, error))
    throw std::runtime_error("\"" + path + "\" exists but is not a directory");
}

bool is_private(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // Only the DACL is asked for. Windows allocates the descriptor, and it is freed with LocalFree
  // below.
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return false;
  std::error_code error;
  const bool folder = std::filesystem::is_directory(path, error);
  const bool only_user = only_the_user(descriptor, folder);
  LocalFree(descriptor);
  return only_user;
}
