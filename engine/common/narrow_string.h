#pragma once
#include <cstddef>
#include <string>

// An 8-bit string holding its own copy of its text.
class NarrowString {
 public:
  NarrowString() = default;
  // A null text gives an empty string.
  explicit NarrowString(const char* text) : text_(text ? text : "") {}

  // Appends other's text in place.
  NarrowString& Append(const NarrowString& other) {
    text_ += other.text_;
    return *this;
  }
  // A new string of both texts, a's first.
  friend NarrowString operator+(const NarrowString& a, const NarrowString& b) {
    NarrowString joined(a);
    return joined.Append(b);
  }

  size_t Length() const { return text_.size(); }
  const char* c_str() const { return text_.c_str(); }
  // Exact, case-sensitive comparison.
  bool operator==(const NarrowString& other) const { return text_ == other.text_; }

 private:
  std::string text_;
};
