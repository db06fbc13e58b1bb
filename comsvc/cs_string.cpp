/*
 * Measures, copies, compares, searches, converts and formats text in UTF-16 and 8-bit form. The
 * exported functions are mostly thin calls into the templates above them, so a change to a
 * template usually alters both widths at once. A null source, needle or format reads as empty
 * text, while a null text to search or change gives null back. Formatting parses each conversion
 * into a Spec and writes through a Sink, the one place that keeps output within the buffer.
 */
#include "comsvc/cs_string.h"

#include <climits>
#include <cstdint>

namespace {

// Both widths share one implementation; characters are handled as their
// unsigned code values so 8-bit text compares and folds as Latin-1.
template <typename Ch>
unsigned code(Ch c) {
  // Plain char may be signed, so a byte such as 0xE9 has to pass through unsigned char, or it
  // would turn into a huge value and miss the Latin-1 ranges.
  if constexpr (sizeof(Ch) == 1) {
    return static_cast<unsigned char>(c);
  } else {
    return static_cast<unsigned>(c);
  }
}

// Capitals lie 0x20 below their small letters in both ASCII and Latin-1, so 0xC9 becomes 0xE9.
// 0xD7, the multiplication sign, sits inside the range and is kept out; UTF-16 characters beyond
// Latin-1 are not folded.
unsigned fold_lower(unsigned c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  return c;
}

// 0xF7 is the division sign. 0xDF and 0xFF have no capital in Latin-1 and stay as they are.
unsigned fold_upper(unsigned c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  return c;
}

template <typename Ch>
const Ch* or_empty(const Ch* s) {
  static const Ch empty[1] = {};
  return s ? s : empty;
}

template <typename Ch>
size_t length(const Ch* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

template <typename Ch>
Ch* copy(Ch* dst, const Ch* src) {
  if (!dst) return nullptr;
  src = or_empty(src);
  size_t i = 0;
  for (; src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

// Unlike strncpy, this ends the text whenever count is above 0. count is the whole room in dst:
// with 4, "abcdef" gives "abc" and a terminator, and a shorter text has the rest filled with
// zeros.
template <typename Ch>
Ch* copy_n(Ch* dst, const Ch* src, size_t count) {
  if (!dst || count == 0) return dst;
  src = or_empty(src);
  size_t i = 0;
  for (; i + 1 < count && src[i]; ++i) dst[i] = src[i];
  for (; i < count; ++i) dst[i] = 0;
  return dst;
}

// count limits the characters taken from src and leaves out the terminator, so dst needs room for
// its own text, count more characters and one for the end.
template <typename Ch>
Ch* append(Ch* dst, const Ch* src, size_t count) {
  if (!dst) return nullptr;
  src = or_empty(src);
  Ch* end = dst + length(dst);
  size_t i = 0;
  for (; i < count && src[i]; ++i) end[i] = src[i];
  end[i] = 0;
  return dst;
}

// Orders by code value and returns exactly -1, 0 or 1. A text that is the start of the other sorts
// first, since its terminator is less than the other's next character. With fold both sides are
// lowered first, so '_' comes before the letters.
template <typename Ch>
int compare(const Ch* a, const Ch* b, size_t count, bool fold) {
  a = or_empty(a);
  b = or_empty(b);
  for (size_t i = 0; i < count; ++i) {
    unsigned ca = code(a[i]);
    unsigned cb = code(b[i]);
    if (fold) {
      ca = fold_lower(ca);
      cb = fold_lower(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) break;
  }
  return 0;
}

template <typename Ch>
Ch* find_char(const Ch* s, Ch c) {
  if (!s) return nullptr;
  for (;; ++s) {
    // Tested before the end check, so a search for 0 finds the terminator itself; find_last_char
    // does the same.
    if (*s == c) return const_cast<Ch*>(s);
    if (!*s) return nullptr;
  }
}

template <typename Ch>
Ch* find_last_char(const Ch* s, Ch c) {
  if (!s) return nullptr;
  const Ch* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return const_cast<Ch*>(found);
  }
}

template <typename Ch>
Ch* find_text(const Ch* haystack, const Ch* needle) {
  if (!haystack) return nullptr;
  needle = or_empty(needle);
  for (const Ch* h = haystack;; ++h) {
    // An empty needle matches at once, at the start of haystack. The comparison cannot run past
    // the haystack, because its terminator never equals a non-zero needle character.
    size_t i = 0;
    while (needle[i] && h[i] == needle[i]) ++i;
    if (!needle[i]) return const_cast<Ch*>(h);
    if (!*h) return nullptr;
  }
}

template <typename Ch>
Ch* map_case(Ch* s, unsigned (*fold)(unsigned)) {
  if (!s) return nullptr;
  for (Ch* p = s; *p; ++p) *p = static_cast<Ch>(fold(code(*p)));
  return s;
}

template <typename Ch>
int text_to_int(const Ch* s) {
  s = or_empty(s);
  auto space = [](unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (space(code(*s))) ++s;
  bool negative = false;
  if (*s == '+' || *s == '-') negative = *s++ == '-';
  // Accumulate the magnitude wide and stop once past any int, so overflow
  // saturates instead of wrapping.
  long long value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    // From this bound one more digit gives at most about 21 billion, well within long long; later
    // digits are passed over without changing the value.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*s - '0');
  }
  // The magnitude may be one above INT_MAX here: 2147483648 negated is exactly INT_MIN, and larger
  // ones are held at INT_MIN.
  if (negative) return value > static_cast<long long>(INT_MAX) + 1 ? INT_MIN : static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// Converting between the two widths: Latin-1 up, '?' for what has no byte.
template <typename To, typename From>
To convert_char(From c) {
  unsigned v = code(c);
  if constexpr (sizeof(To) == 1) {
    if (v > 0xFF) return '?';
  }
  return static_cast<To>(v);
}

// count is the room in dst including the terminator, which the returned length leaves out; longer
// text is cut with nothing to tell the caller. UTF-16 units are converted one by one, so a
// surrogate pair becomes two '?' in 8-bit text.
template <typename To, typename From>
int convert(To* dst, const From* src, long long count) {
  if (!dst || count <= 0) return 0;
  src = or_empty(src);
  long long i = 0;
  for (; i + 1 < count && src[i]; ++i) dst[i] = convert_char<To>(src[i]);
  dst[i] = 0;
  return static_cast<int>(i);
}

// ---- Formatting ----------------------------------------------------------

// Bounded output: keeps room for the terminator and remembers a cut.
template <typename Ch>
class Sink {
 public:
  Sink(Ch* buffer, size_t size) : buffer_(buffer), size_(size) {}

  bool full() const { return cut_; }

  // A cut is noted only when a character is dropped, so text that fills the buffer exactly still
  // counts as whole. With size 4, "abc" finishes with 3, while "abcd" leaves "abc" and finishes
  // with -1.
  void put(Ch c) {
    if (len_ + 1 < size_) {
      buffer_[len_++] = c;
    } else {
      cut_ = true;
    }
  }

  void repeat(Ch c, long long n) {
    for (; n > 0 && !cut_; --n) put(c);
  }

  int finish() {
    if (size_ > 0) buffer_[len_] = 0;
    if (cut_ || size_ == 0) return -1;
    return static_cast<int>(len_);
  }

 private:
  Ch* buffer_;
  size_t size_;
  size_t len_ = 0;
  bool cut_ = false;
};

struct Spec {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  long long width = 0;
  long long precision = -1;  // -1: none given
};

enum class Length { None, Short, Long, LongLong };

// Called on both sides of a field, and writes only on the side away from the text: before it when
// right-justified, after it when left-justified. A field already as wide as asked gives a count of
// 0 or less, which repeat ignores.
template <typename Ch>
void pad_field(Sink<Ch>& out, const Spec& spec, long long used, bool before) {
  if (spec.left != before) out.repeat(' ', spec.width - used);
}

template <typename Ch, typename Str>
void put_string(Sink<Ch>& out, const Spec& spec, const Str* s) {
  static const Str null_text[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  if (!s) s = null_text;
  // Never read past the precision: the argument may be an unterminated
  // buffer.
  long long n = 0;
  while ((spec.precision < 0 || n < spec.precision) && s[n]) ++n;
  pad_field(out, spec, n, true);
  for (long long i = 0; i < n && !out.full(); ++i) out.put(convert_char<Ch>(s[i]));
  pad_field(out, spec, n, false);
}

// Works out the digits, sign, prefix and zeros before writing anything, because the padding on the
// left depends on their total length.
template <typename Ch>
void put_number(Sink<Ch>& out, Spec spec, unsigned long long magnitude, bool negative, unsigned radix,
                bool upper, bool is_signed, bool force_prefix) {
  // Filled from the lowest digit up and written out backwards. A 64-bit value takes at most 22
  // digits in octal, the smallest radix used here.
  char digits[72];
  int ndigits = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (unsigned long long v = magnitude; v; v /= radix) digits[ndigits++] = set[v % radix];
  // C: zero prints as "0" unless the precision is explicitly 0.
  if (magnitude == 0 && spec.precision != 0) digits[ndigits++] = '0';

  char sign = 0;
  if (is_signed) {
    if (negative) {
      sign = '-';
    } else if (spec.plus) {
      sign = '+';
    } else if (spec.space) {
      sign = ' ';
    }
  }
  const char* prefix = "";
  // Zero gets no 0x from '#', as in C, but %p forces it, so a null pointer prints as 0x0.
  if (radix == 16 && spec.alt && (magnitude != 0 || force_prefix)) prefix = upper ? "0X" : "0x";

  long long zeros = spec.precision > ndigits ? spec.precision - ndigits : 0;
  // '#' with octal: the first digit shown must be 0.
  if (radix == 8 && spec.alt && zeros == 0 && (ndigits == 0 || digits[ndigits - 1] != '0')) zeros = 1;

  long long prefix_len = (sign ? 1 : 0) + (prefix[0] ? 2 : 0);
  // The 0 flag gives way to '-' and to a precision, as in C. The fill goes between sign and
  // digits: -42 under %06d has a prefix length of 1 and 2 digits, so fill is 3 and the result is
  // -00042.
  if (spec.zero && !spec.left && spec.precision < 0) {
    long long fill = spec.width - prefix_len - ndigits;
    if (fill > zeros) zeros = fill;
  }
  long long used = prefix_len + zeros + ndigits;

  pad_field(out, spec, used, true);
  if (sign) out.put(static_cast<Ch>(sign));
  for (const char* p = prefix; *p; ++p) out.put(static_cast<Ch>(*p));
  out.repeat('0', zeros);
  while (ndigits > 0 && !out.full()) out.put(static_cast<Ch>(digits[--ndigits]));
  pad_field(out, spec, used, false);
}

// Walks the format once and takes arguments in a fixed order: width, precision, then value.
// Reading one with the wrong type or skipping it would shift all that follow. The walk ends as
// soon as output is cut, so later arguments may stay unread.
template <typename Ch>
int format(Ch* buffer, size_t size, const Ch* fmt, va_list args) {
  if (!buffer) return 0;
  Sink<Ch> out(buffer, size);
  fmt = or_empty(fmt);

  // No digits read as 0, so %.d means precision 0, as in C. Growth stops past INT_MAX, which keeps
  // a long run of digits from overflowing.
  auto read_number = [&](const Ch*& p) {
    long long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      if (n < INT_MAX) n = n * 10 + (*p - '0');
    }
    return n;
  };

  for (const Ch* p = fmt; *p && !out.full();) {
    if (*p != '%') {
      out.put(*p++);
      continue;
    }
    const Ch* start = p++;
    Spec spec;
    // Flags may come in any order and may repeat. A 0 here is a flag; one after another width
    // digit belongs to the width, so %010d is the 0 flag with width 10.
    for (;; ++p) {
      if (*p == '-') {
        spec.left = true;
      } else if (*p == '0') {
        spec.zero = true;
      } else if (*p == '+') {
        spec.plus = true;
      } else if (*p == ' ') {
        spec.space = true;
      } else if (*p == '#') {
        spec.alt = true;
      } else {
        break;
      }
    }
    if (*p == '*') {
      ++p;
      int w = va_arg(args, int);
      // A negative width from the arguments means left-justified.
      if (w < 0) {
        spec.left = true;
        spec.width = -static_cast<long long>(w);
      } else {
        spec.width = w;
      }
    } else {
      spec.width = read_number(p);
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        ++p;
        int prec = va_arg(args, int);
        spec.precision = prec < 0 ? -1 : prec;
      } else {
        spec.precision = read_number(p);
      }
    }
    Length len = Length::None;
    if (*p == 'h') {
      ++p;
      len = Length::Short;
    } else if (*p == 'l') {
      ++p;
      len = Length::Long;
      if (*p == 'l') {
        ++p;
        len = Length::LongLong;
      }
    }

    const unsigned conv = code(*p);
    // When the format ends inside a conversion, p stays on the terminator, so the outer loop ends
    // there instead of stepping past it.
    if (conv) ++p;
    switch (conv) {
      case '%':
        out.put('%');
        break;
      case 'c':
        pad_field(out, spec, 1, true);
        out.put(static_cast<Ch>(va_arg(args, int)));
        pad_field(out, spec, 1, false);
        break;
      case 's':
      case 'S': {
        // %hs is always 8-bit and %ls always UTF-16; otherwise %s is the
        // output's own width and %S the other one.
        bool narrow;
        if (len == Length::Short) {
          narrow = true;
        } else if (len == Length::Long) {
          narrow = false;
        } else {
          // Narrow for %s in 8-bit output and for %S in UTF-16 output.
          narrow = (conv == 's') == (sizeof(Ch) == 1);
        }
        if (narrow) {
          put_string(out, spec, va_arg(args, const char*));
        } else {
          put_string(out, spec, va_arg(args, const char16_t*));
        }
        break;
      }
      case 'd':
      case 'i': {
        long long v;
        if (len == Length::LongLong) {
          v = va_arg(args, long long);
        } else if (len == Length::Long) {
          v = va_arg(args, long);
        } else if (len == Length::Short) {
          // A short arrives promoted to int and is cut back here, so 70000 under %hd prints 4464.
          v = static_cast<short>(va_arg(args, int));
        } else {
          v = va_arg(args, int);
        }
        // Negating as unsigned gives the right magnitude even for the smallest long long, whose
        // positive counterpart does not fit the signed type.
        unsigned long long magnitude =
            v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        put_number(out, spec, magnitude, v < 0, 10, false, true, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        unsigned long long v;
        if (len == Length::LongLong) {
          v = va_arg(args, unsigned long long);
        } else if (len == Length::Long) {
          v = va_arg(args, unsigned long);
        } else if (len == Length::Short) {
          v = static_cast<unsigned short>(va_arg(args, unsigned));
        } else {
          v = va_arg(args, unsigned);
        }
        unsigned radix = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
        put_number(out, spec, v, false, radix, conv == 'X', false, false);
        break;
      }
      case 'p': {
        auto v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
        spec.alt = true;
        put_number(out, spec, v, false, 16, false, false, true);
        break;
      }
      default:
        // Unknown or missing conversion: show what was written, take no
        // argument.
        for (const Ch* q = start; q < p && !out.full(); ++q) out.put(*q);
        break;
    }
  }
  return out.finish();
}

}  // namespace

// ---- UTF-16 --------------------------------------------------------------

size_t CSiStrlen(const char16_t* s) { return length(s); }
char16_t* CSiStrcpy(char16_t* dst, const char16_t* src) { return copy(dst, src); }
char16_t* CSiStrncpy(char16_t* dst, const char16_t* src, size_t count) { return copy_n(dst, src, count); }
char16_t* CSiStrcat(char16_t* dst, const char16_t* src) { return append(dst, src, SIZE_MAX); }
char16_t* CSiStrncat(char16_t* dst, const char16_t* src, size_t count) { return append(dst, src, count); }
int CSiStrcmp(const char16_t* a, const char16_t* b) { return compare(a, b, SIZE_MAX, false); }
int CSiStrcmpi(const char16_t* a, const char16_t* b) { return compare(a, b, SIZE_MAX, true); }
int CSiStrncmp(const char16_t* a, const char16_t* b, size_t count) { return compare(a, b, count, false); }
int CSiStrncmpi(const char16_t* a, const char16_t* b, size_t count) { return compare(a, b, count, true); }
char16_t* CSiStrchr(const char16_t* s, char16_t c) { return find_char(s, c); }
char16_t* CSiStrrchr(const char16_t* s, char16_t c) { return find_last_char(s, c); }
char16_t* CSiStrstr(const char16_t* haystack, const char16_t* needle) { return find_text(haystack, needle); }
char16_t* CSiStrupr(char16_t* s) { return map_case(s, fold_upper); }
char16_t* CSiStrlwr(char16_t* s) { return map_case(s, fold_lower); }
int CSiTexttoint(const char16_t* s) { return text_to_int(s); }

// Only radix 10 shows a sign; other radixes show the 32-bit pattern, so -1 in radix 16 gives
// ffffffff. A radix outside 2 to 36 gives empty text. Radix 2 can need 33 characters of buffer,
// terminator included.
char16_t* CSiInttotext(int value, char16_t* buffer, int radix) {
  if (!buffer) return nullptr;
  if (radix < 2 || radix > 36) {
    buffer[0] = 0;
    return buffer;
  }
  bool negative = radix == 10 && value < 0;
  unsigned v = static_cast<unsigned>(value);
  if (negative) v = 0U - v;
  char16_t digits[33];
  int n = 0;
  // Runs at least once, so that 0 yields a digit.
  do {
    unsigned d = v % static_cast<unsigned>(radix);
    digits[n++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + d - 10);
    v /= static_cast<unsigned>(radix);
  } while (v);
  char16_t* p = buffer;
  if (negative) *p++ = u'-';
  while (n) *p++ = digits[--n];
  *p = 0;
  return buffer;
}

// ---- 8-bit ---------------------------------------------------------------

size_t CSStrlen(const char* s) { return length(s); }
char* CSStrcpy(char* dst, const char* src) { return copy(dst, src); }
char* CSStrncpy(char* dst, const char* src, size_t count) { return copy_n(dst, src, count); }
char* CSStrcat(char* dst, const char* src) { return append(dst, src, SIZE_MAX); }
int CSStrcmp(const char* a, const char* b) { return compare(a, b, SIZE_MAX, false); }
int CSStrcmpi(const char* a, const char* b) { return compare(a, b, SIZE_MAX, true); }
int CSStrncmp(const char* a, const char* b, size_t count) { return compare(a, b, count, false); }
char* CSStrchr(const char* s, char c) { return find_char(s, c); }
char* CSStrrchr(const char* s, char c) { return find_last_char(s, c); }
char* CSStrstr(const char* haystack, const char* needle) { return find_text(haystack, needle); }
int CSStrTexttoint(const char* s) { return text_to_int(s); }

// ---- Formatting ----------------------------------------------------------

int CSiVsnprintf(char16_t* buffer, size_t size, const char16_t* format_text, va_list args) {
  return format(buffer, size, format_text, args);
}

int CSiSnprintf(char16_t* buffer, size_t size, const char16_t* format_text, ...) {
  va_list args;
  va_start(args, format_text);
  int n = CSiVsnprintf(buffer, size, format_text, args);
  va_end(args);
  return n;
}

int CSiSprintf(char16_t* buffer, const char16_t* format_text, ...) {
  va_list args;
  va_start(args, format_text);
  // The buffer's real size is not known here, so CS_SPRINTF_LIMIT is the only bound: the caller
  // must provide room for whatever the format can produce up to it. Longer output is cut there and
  // gives -1.
  int n = CSiVsnprintf(buffer, CS_SPRINTF_LIMIT, format_text, args);
  va_end(args);
  return n;
}

int CSStrVsnprintf(char* buffer, size_t size, const char* format_text, va_list args) {
  return format(buffer, size, format_text, args);
}

int CSStrSnprintf(char* buffer, size_t size, const char* format_text, ...) {
  va_list args;
  va_start(args, format_text);
  int n = CSStrVsnprintf(buffer, size, format_text, args);
  va_end(args);
  return n;
}

int CSStrSprintf(char* buffer, const char* format_text, ...) {
  va_list args;
  va_start(args, format_text);
  int n = CSStrVsnprintf(buffer, CS_SPRINTF_LIMIT, format_text, args);
  va_end(args);
  return n;
}

// ---- Conversions ---------------------------------------------------------

int CSChar2iChar(char16_t* dst, const char* src) { return convert(dst, src, LLONG_MAX); }
int CSChar2iCharL(char16_t* dst, const char* src, int count) { return convert(dst, src, count); }
int CSiChar2Char(char* dst, const char16_t* src) { return convert(dst, src, LLONG_MAX); }
int CSiChar2CharL(char* dst, const char16_t* src, int count) { return convert(dst, src, count); }
