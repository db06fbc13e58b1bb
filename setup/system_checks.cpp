/*
 * Answers both checks from the system version and the access token, without changing anything.
 */
#include "setup/system_checks.h"

#include <memory>

#include "platform/win/security.h"
#include "platform/win/system_info.h"

namespace setup {

bool IsSupportedWindows() {
  const win::SystemVersion v = win::GetSystemVersion();
  if (v.platform != win::kPlatformWin32NT) return false;
  return !(v.major == 3 && v.minor == 51);
}

bool IsUserAdministrator() {
  std::unique_ptr<win::AccessToken> token;
  uint32_t error = win::AccessToken::OpenThread(&token);
  // A thread has a token of its own only while it impersonates a user; otherwise the process token
  // decides. Any other error is final and counts as no administrator.
  if (error == win::kErrorNoToken) error = win::AccessToken::OpenProcess(&token);
  if (error != 0 || !token) return false;
  const win::Sid administrators{win::kNtAuthority, {win::kBuiltinDomainRid, win::kAliasRidAdmins}};
  for (const win::Sid& group : token->groups())
    if (group == administrators) return true;
  return false;
}

}  // namespace setup
