#include "platform/private_folder.h"

#include <windows.h>

#include <aclapi.h>

#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

// The text of Windows' error `code`.
std::string error_text(DWORD code) { return std::error_code(static_cast<int>(code), std::system_category()).message(); }

// The current user, as the process's token names it.
std::vector<BYTE> current_user() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
    throw std::runtime_error("cannot read the current user's token: " + error_text(GetLastError()));
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  const bool read = GetTokenInformation(token, TokenUser, user.data(), size, &size);
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!read) throw std::runtime_error("cannot read the current user's token: " + error_text(error));
  return user;
}

PSID sid_of(std::vector<BYTE>& token_user) { return reinterpret_cast<TOKEN_USER*>(token_user.data())->User.Sid; }

}  // namespace

void create_private_folder(const std::string& path) {
  const std::filesystem::path folder(std::u8string(path.begin(), path.end()));
  std::vector<BYTE> user = current_user();
  const PSID sid = sid_of(user);
  // One entry: the user, full control, passed down to what is made inside.
  std::vector<BYTE> list(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
  const auto acl = reinterpret_cast<ACL*>(list.data());
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeAcl(acl, static_cast<DWORD>(list.size()), ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, sid) ||
      !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
      // protected: nothing of the parent folder's entries comes in
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
    throw std::runtime_error("cannot create the directory \"" + path + "\": " + error_text(GetLastError()));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  if (!CreateDirectoryW(folder.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS)
    throw std::runtime_error("cannot create the directory \"" + path + "\": " + error_text(GetLastError()));
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    throw std::runtime_error("\"" + path + "\" exists but is not a directory");
}

bool is_private(const std::filesystem::path& path) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &acl, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return false;
  bool only_the_user = false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  void* entry = nullptr;
  if (acl != nullptr && acl->AceCount == 1 && GetSecurityDescriptorControl(descriptor, &control, &revision) &&
      GetAce(acl, 0, &entry)) {
    const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    std::vector<BYTE> user = current_user();
    std::error_code error;
    const bool protected_if_folder = !std::filesystem::is_directory(path, error) || (control & SE_DACL_PROTECTED) != 0;
    only_the_user = allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                    (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS &&
                    EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid_of(user)) && protected_if_folder;
  }
  LocalFree(descriptor);
  return only_the_user;
}
