#pragma once
// The LAN folder: one entry per adapter that is up, "<process id>-<port>",
// naming the UDP port it takes datagrams on.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace nb::lan {

namespace fs = std::filesystem;

// $BREVANT_LAN, else the root's run/netbios; made private (0700) when
// missing. Empty when the folder is not a private folder of this user.
fs::path Folder();

struct Entry {
  pid_t pid = 0;
  uint16_t port = 0;
};
bool Enlist(const fs::path& folder, uint16_t port);
void Delist(const fs::path& folder, uint16_t port);
// The adapters listed; entries of processes that ended are removed.
std::vector<Entry> Listed(const fs::path& folder);
// Whether the adapter is listed still: its process runs and has not
// delisted it.
bool StillListed(const fs::path& folder, const Entry& e);

}  // namespace nb::lan
