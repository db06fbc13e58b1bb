#pragma once
#include <cstddef>
#include <string>

// An 8-bit string holding its own copy of its text.
class NarrowString {
 public:
  NarrowString() = default;
  // A null text gives an empty string.
  explicit NarrowString(const char* text) : text_(text ? text : "") {}

  size_t Length() const { return text_.size(); }
  const char* c_str() const { return text_.c_str(); }
  // Exact, case-sensitive comparison.
  bool operator==(const NarrowString& other) const { return text_ == other.text_; }

 private:
  std::string text_;
};
