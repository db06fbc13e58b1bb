#pragma once
// The model-capability compiler's source language (described in
// modcapc.cpp): a readable JSON source, with the chain of bases it names,
// becomes the bytes of a capability file. Sources come through a reader, so
// that the compiler runs on sources held in memory as well as on the disk's.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace modcap {

// A model source is a few kilobytes; its chain of bases is short.
inline constexpr size_t kMaxSource = size_t{1} << 20;

// The text of a source file, or nullopt with the reason in `why`.
using SourceReader = std::function<std::optional<std::string>(const std::filesystem::path& path, std::string* why)>;

// Regular files of the disk, up to kMaxSource bytes.
std::optional<std::string> ReadSourceFile(const std::filesystem::path& path, std::string* why);

// Compiles the source at `source` (its bases are named relative to it) into
// the capability file's bytes. False, with what was wrong in `error`, for
// anything the format cannot hold.
bool CompileSource(const std::filesystem::path& source, const SourceReader& read, std::vector<uint8_t>* file,
                   std::string* error);

}  // namespace modcap
