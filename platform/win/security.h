#pragma once
// Security identifiers and the access token of the root's user: which
// groups the user belongs to. The runtime root stands for one computer with
// one user; whether that user is an administrator is kept in the root.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

// A security identifier: an identifier authority and its sub-authorities.
struct WIN_API Sid {
  std::array<uint8_t, 6> authority{};
  std::vector<uint32_t> sub;

  bool operator==(const Sid&) const = default;
  // "S-1-5-32-544".
  std::string Text() const;
  // False for text that is no SID.
  static bool Parse(const std::string& text, Sid* out);
};

// Authorities and ids of the well-known groups.
inline constexpr std::array<uint8_t, 6> kWorldAuthority = {0, 0, 0, 0, 0, 1};
inline constexpr std::array<uint8_t, 6> kNtAuthority = {0, 0, 0, 0, 0, 5};
inline constexpr uint32_t kBuiltinDomainRid = 32;
inline constexpr uint32_t kAliasRidAdmins = 544;
inline constexpr uint32_t kAliasRidUsers = 545;

// The error a thread without a token of its own reports.
inline constexpr uint32_t kErrorNoToken = 1008;

// An access token. Threads never impersonate here, so a thread has no token
// of its own (OpenThread answers kErrorNoToken) and the process's token is
// the user's.
class WIN_API AccessToken {
 public:
  // 0 and the token, or the error number.
  static uint32_t OpenThread(std::unique_ptr<AccessToken>* out);
  static uint32_t OpenProcess(std::unique_ptr<AccessToken>* out);
  const std::vector<Sid>& groups() const { return groups_; }

 private:
  std::vector<Sid> groups_;
};

// Puts the root's user into the local Administrators group or takes it
// out. A root that says nothing makes its user an administrator: the root
// is the user's own computer.
WIN_API Status SetUserAdministrator(bool administrator);

}  // namespace win
