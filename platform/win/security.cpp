/*
 * Converts SIDs to and from text and builds the token of the root's user from a group list kept as
 * a file in the root. SetUserAdministrator writes the whole list anew, one SID a line, and
 * UserGroups reads it back when OpenProcess makes a token. A token holds its own copy of the
 * groups, so one made earlier does not see a later change.
 */
#include "platform/win/security.h"

#include <charconv>
#include <sstream>

#include "platform/win/file_util.h"
#include "platform/win/root.h"

namespace win {

namespace {

// The groups of the root's user, one SID a line.
fs::path GroupsFile() { return RootFolder("security") / "groups"; }

Sid Group(std::array<uint8_t, 6> authority, std::vector<uint32_t> sub) { return Sid{authority, std::move(sub)}; }

std::vector<Sid> UserGroups() {
  std::vector<Sid> groups;
  // A list that can be read is taken as it stands: lines that are no SID are skipped, and a list
  // without a valid line gives no groups rather than the default below.
  if (const auto text = ReadFile(GroupsFile())) {
    std::istringstream in(*text);
    std::string line;
    Sid sid;
    while (std::getline(in, line))
      if (Sid::Parse(line, &sid)) groups.push_back(sid);
    return groups;
  }
  return {Group(kWorldAuthority, {0}), Group(kNtAuthority, {kBuiltinDomainRid, kAliasRidUsers}),
          Group(kNtAuthority, {kBuiltinDomainRid, kAliasRidAdmins})};
}

}  // namespace

std::string Sid::Text() const {
  uint64_t a = 0;
  for (uint8_t b : authority) a = a << 8 | b;
  std::string s = "S-1-" + std::to_string(a);
  for (uint32_t v : sub) s += "-" + std::to_string(v);
  return s;
}

bool Sid::Parse(const std::string& text, Sid* out) {
  if (text.rfind("S-1-", 0) != 0) return false;
  std::vector<uint64_t> parts;
  const char* p = text.data() + 4;
  const char* end = text.data() + text.size();
  while (p < end) {
    uint64_t v = 0;
    const auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc() || parts.size() > 16) return false;
    parts.push_back(v);
    p = r.ptr;
    if (p < end && *p++ != '-') return false;
    // The dash has just been consumed, so a trailing one, as in "S-1-5-", must be caught here;
    // otherwise the loop would end and the text would pass.
    if (p == end && end[-1] == '-') return false;
  }
  if (parts.empty() || parts[0] >= (uint64_t{1} << 48)) return false;
  Sid sid;
  // The high byte goes first: authority 5 becomes {0, 0, 0, 0, 0, 5}, which Text folds back into
  // 5.
  for (int i = 0; i < 6; ++i) sid.authority[i] = static_cast<uint8_t>(parts[0] >> (8 * (5 - i)));
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i] > UINT32_MAX) return false;
    sid.sub.push_back(static_cast<uint32_t>(parts[i]));
  }
  *out = std::move(sid);
  return true;
}

uint32_t AccessToken::OpenThread(std::unique_ptr<AccessToken>* out) {
  out->reset();
  return kErrorNoToken;
}

uint32_t AccessToken::OpenProcess(std::unique_ptr<AccessToken>* out) {
  out->reset(new AccessToken());
  (*out)->groups_ = UserGroups();
  return 0;
}

Status SetUserAdministrator(bool administrator) {
  std::string text = Group(kWorldAuthority, {0}).Text() + "\n" +
                     Group(kNtAuthority, {kBuiltinDomainRid, kAliasRidUsers}).Text() + "\n";
  if (administrator) text += Group(kNtAuthority, {kBuiltinDomainRid, kAliasRidAdmins}).Text() + "\n";
  return WriteFileAtomic(GroupsFile(), text);
}

}  // namespace win
