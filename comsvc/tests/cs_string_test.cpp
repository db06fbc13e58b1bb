/*
 * Pins the text routines in both widths, mostly by running the same table row through the UTF-16
 * and the 8-bit form and expecting the same outcome. Buffers are often filled with '#' first, so a
 * character written where none belongs becomes visible. Formatting is checked against fixed texts
 * and, for integers and strings, against the C library's snprintf. The last test covers null
 * pointers for the whole family. CSChar2iChar and CSiChar2Char also serve as tools inside other
 * tests, so a fault in them can show up there as well.
 */
#include "comsvc/cs_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Comparison routines promise only the sign of their result, so it is reduced to -1, 0 or 1 before
// it is matched with a table.
int sign(int v) { return (v > 0) - (v < 0); }

// ---- Copying ---------------------------------------------------------------

TEST(CsStringCopy, CopyAndAppendBothWidths) {
  char16_t w[16];
  // The copying calls return the destination itself, which is what allows them to be nested.
  EXPECT_EQ(CSiStrcpy(w, u"ab"), w);
  EXPECT_EQ(CSiStrcat(w, u"cd"), w);
  EXPECT_EQ(std::u16string(w), u"abcd");
  EXPECT_EQ(CSiStrlen(w), 4u);
  // Only "ef" is taken, and the terminator comes on top of the count.
  CSiStrncat(w, u"efgh", 2);
  EXPECT_EQ(std::u16string(w), u"abcdef");
  CSiStrncat(w, u"x", 5);  // count beyond the source stops at its end
  EXPECT_EQ(std::u16string(w), u"abcdefx");

  char n[16];
  EXPECT_EQ(CSStrcpy(n, "ab"), n);
  EXPECT_EQ(CSStrcat(n, "cd"), n);
  EXPECT_STREQ(n, "abcd");
  EXPECT_EQ(CSStrlen(n), 4u);
}

// The bounded copy must never leave the destination unterminated and must
// not write at or past count.
TEST(CsStringCopy, NcpyAlwaysTerminatesWithinCount) {
  struct Row {
    size_t count;
    const char* expected;  // nullptr: buffer untouched
  };
  // For the four characters of "abcd", 3 cuts to "ab", 5 is the exact fit, and 6 and 8 leave a
  // tail to be zero-filled.
  const Row rows[] = {
      {0, nullptr}, {1, ""}, {3, "ab"}, {5, "abcd"}, {6, "abcd"}, {8, "abcd"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    char n[10];
    char16_t w[10];
    // A marker other than zero tells an untouched character from a written terminator.
    for (int i = 0; i < 10; ++i) {
      n[i] = '#';
      w[i] = u'#';
    }
    CSStrncpy(n, "abcd", row.count);
    CSiStrncpy(w, u"abcd", row.count);
    if (!row.expected) {
      EXPECT_EQ(n[0], '#');
      EXPECT_EQ(w[0], u'#');
      continue;
    }
    EXPECT_STREQ(n, row.expected);
    EXPECT_EQ(CSiStrlen(w), CSStrlen(n));
    // The cast keeps a byte above 0x7F from being sign-extended before it is compared with its
    // wide form.
    for (size_t i = 0; i < row.count; ++i) EXPECT_EQ(w[i], static_cast<unsigned char>(n[i]));
    // The tail up to count is zero-filled, past it nothing is written.
    for (size_t i = CSStrlen(n); i < row.count; ++i) EXPECT_EQ(n[i], 0);
    for (size_t i = row.count; i < 10; ++i) {
      EXPECT_EQ(n[i], '#');
      EXPECT_EQ(w[i], u'#');
    }
  }
}

// ---- Comparing -------------------------------------------------------------

TEST(CsStringCompare, CaseSensitiveOrdersByUnsignedCode) {
  EXPECT_EQ(CSiStrcmp(u"abc", u"abc"), 0);
  // The shorter text ends in 0, which is lower than any character, so a prefix sorts first.
  EXPECT_LT(CSiStrcmp(u"ab", u"abc"), 0);
  EXPECT_GT(CSiStrcmp(u"b", u"abc"), 0);
  // Read as a signed 16-bit value, 0xFFFF would be -1 and sort below 'a'.
  EXPECT_GT(CSiStrcmp(u"\xFFFF", u"a"), 0);
  EXPECT_NE(CSiStrcmp(u"A", u"a"), 0);
  EXPECT_EQ(CSiStrncmp(u"abcX", u"abcY", 3), 0);
  // The fourth character is the first that differs, so counting it turns equal into less.
  EXPECT_LT(CSiStrncmp(u"abcX", u"abcY", 4), 0);
  EXPECT_EQ(CSiStrncmp(u"a", u"a", 100), 0);  // stops at the terminator

  // Bytes above 0x7F are Latin-1 letters, not negative chars.
  EXPECT_GT(CSStrcmp("\xE9", "a"), 0);
  EXPECT_LT(CSStrcmp("a", "ab"), 0);
  EXPECT_EQ(CSStrncmp("abcX", "abcY", 3), 0);
  EXPECT_GT(CSStrncmp("abcY", "abcX", 4), 0);
}

TEST(CsStringCompare, CaseInsensitiveFoldsAsciiAndLatin1) {
  struct Row {
    const char16_t* a;
    const char16_t* b;
    int expected;  // sign
  };
  // The multiplication and division signs, U+00D7 and U+00F7, are 0x20 apart like a real letter
  // pair, so folding the whole range blindly would make them equal. Sharp s stays U+00DF and sorts
  // after 's', U+0073. The last row is decided by a prefix: after folding, "ab" ends where the
  // other text goes on.
  const Row rows[] = {
      {u"Hello", u"hELLO", 0},
      {u"\u00C9T\u00C9", u"\u00E9t\u00E9", 0},  // É/é
      {u"\u00DE", u"\u00FE", 0},                // Þ/þ, the last folded pair
      {u"\u00C0", u"\u00E0", 0},                // À/à, the first
      {u"\u00D7", u"\u00F7", -1},               // × and ÷ are not letters
      {u"\u00DF", u"SS", 1},                    // ß has no Latin-1 capital
      {u"\u00FF", u"\u0178", -1},               // ÿ's capital is outside Latin-1
      {u"\u0391", u"\u03B1", -1},               // Greek is left alone
      {u"A", u"_", 1},                          // compared as lower case: 'a' > '_'
      {u"abc", u"ABD", -1},
      {u"ab", u"AB c", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(row.a)) + " vs " +
                 testing::PrintToString(std::u16string(row.b)));
    EXPECT_EQ(sign(CSiStrcmpi(row.a, row.b)), row.expected);
    // Swapping the arguments must flip the sign, which catches folding applied to one side only.
    EXPECT_EQ(sign(CSiStrcmpi(row.b, row.a)), -row.expected);
    // The same text in 8-bit form where it has one.
    std::string na, nb;
    // The cast below drops the upper byte of characters beyond Latin-1, so such rows must not
    // reach the 8-bit comparison.
    bool latin1 = true;
    for (const char16_t* p = row.a; *p; ++p) {
      latin1 = latin1 && *p <= 0xFF;
      na += static_cast<char>(*p);
    }
    for (const char16_t* p = row.b; *p; ++p) {
      latin1 = latin1 && *p <= 0xFF;
      nb += static_cast<char>(*p);
    }
    if (latin1) {
      EXPECT_EQ(sign(CSStrcmpi(na.c_str(), nb.c_str())), row.expected);
    }
  }
  EXPECT_EQ(CSiStrncmpi(u"ABCx", u"abcy", 3), 0);
  EXPECT_LT(CSiStrncmpi(u"ABCx", u"abcy", 4), 0);
}

TEST(CsStringCase, UprAndLwrMapLatin1LettersOnly) {
  char16_t s[] = u"abz\u00E0\u00FE\u00F7\u00FF\u00DF!";
  // The division sign, U+00FF and U+00DF have no capital in Latin-1 and must pass through
  // unchanged. Each letter that does change has a partner, so CSiStrlwr brings back the starting
  // text.
  EXPECT_EQ(CSiStrupr(s), s);
  EXPECT_EQ(std::u16string(s), u"ABZ\u00C0\u00DE\u00F7\u00FF\u00DF!");
  EXPECT_EQ(CSiStrlwr(s), s);
  EXPECT_EQ(std::u16string(s), u"abz\u00E0\u00FE\u00F7\u00FF\u00DF!");
  char16_t t[] = u"MIX\u00D7\u00C9d";
  // U+00D7 lies among the capitals but is no letter, so it stays as it is.
  CSiStrlwr(t);
  EXPECT_EQ(std::u16string(t), u"mix\u00D7\u00E9d");
}

// ---- Searching -------------------------------------------------------------

TEST(CsStringSearch, ChrRchrStrstr) {
  const char16_t* w = u"a/b/c";
  // Results are checked as offsets from w, so finding the wrong one of the two slashes would be
  // noticed.
  EXPECT_EQ(CSiStrchr(w, u'/'), w + 1);
  EXPECT_EQ(CSiStrrchr(w, u'/'), w + 3);
  EXPECT_EQ(CSiStrchr(w, u'x'), nullptr);
  EXPECT_EQ(CSiStrrchr(w, u'x'), nullptr);
  EXPECT_EQ(CSiStrchr(w, 0), w + 5);  // the terminator is part of the string
  EXPECT_EQ(CSiStrrchr(w, 0), w + 5);

  const char16_t* h = u"aaab";
  // At offset 0 "aa" matches and the third character fails. The search must resume at offset 1,
  // not behind the characters already compared.
  EXPECT_EQ(CSiStrstr(h, u"aab"), h + 1);  // a partial match must not skip ahead
  EXPECT_EQ(CSiStrstr(h, u""), h);
  EXPECT_EQ(CSiStrstr(h, u"b"), h + 3);
  EXPECT_EQ(CSiStrstr(h, u"ba"), nullptr);
  EXPECT_EQ(CSiStrstr(u"", u"a"), nullptr);
  // Held in a variable because two equal literals need not share one address, and the address is
  // what is compared.
  const char16_t* empty = u"";
  EXPECT_EQ(CSiStrstr(empty, u""), empty);

  // y is not a hex digit, so the escape ends before it and the text has four characters.
  const char* n = "x\xE9y\xE9";
  EXPECT_EQ(CSStrchr(n, '\xE9'), n + 1);
  EXPECT_EQ(CSStrrchr(n, '\xE9'), n + 3);
  EXPECT_EQ(CSStrchr(n, 0), n + 4);
  const char* hay = "aaab";
  EXPECT_EQ(CSStrstr(hay, "aab"), hay + 1);
  EXPECT_EQ(CSStrstr(hay, ""), hay);
  EXPECT_EQ(CSStrstr(hay, "abc"), nullptr);
}

// ---- Numbers ---------------------------------------------------------------

TEST(CsStringNumber, TexttointReadsLeadingDecimal) {
  struct Row {
    const char* text;
    int expected;
  };
  // Digits must follow the sign directly, so "- 5" is 0, and "0x1F" stops at the x after reading
  // 0. 2147483648 is one above INT_MAX and saturates; -2147483648 is exactly INT_MIN. The 20-digit
  // rows would overflow even a 64-bit sum, so the limit has to be applied while digits are read.
  const Row rows[] = {
      {"42", 42},
      {"  -17x", -17},
      {"\t\n+5", 5},
      {"007", 7},
      {"12 34", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"- 5", 0},
      {"0x1F", 0},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"2147483648", INT_MAX},
      {"99999999999999999999", INT_MAX},
      {"-99999999999999999999", INT_MIN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(CSStrTexttoint(row.text), row.expected);
    char16_t w[32];
    // The same text is widened here, so one table serves both parsers.
    CSChar2iChar(w, row.text);
    EXPECT_EQ(CSiTexttoint(w), row.expected);
  }
}

TEST(CsStringNumber, InttotextLikeItow) {
  struct Row {
    int value;
    int radix;
    const char16_t* expected;
  };
  // INT_MIN has no positive counterpart in an int, so its digits cannot come from plain negation.
  // In radix 2 it is a 1 followed by 31 zeros, and those 32 digits with the terminator make the
  // longest possible result. Radix 1 and radix 37 lie just outside the accepted range.
  const Row rows[] = {
      {0, 10, u"0"},
      {-123, 10, u"-123"},
      {INT_MIN, 10, u"-2147483648"},
      {INT_MAX, 10, u"2147483647"},
      {255, 16, u"ff"},
      {-1, 16, u"ffffffff"},  // no sign outside radix 10
      {5, 2, u"101"},
      {INT_MIN, 2, u"10000000000000000000000000000000"},
      {35, 36, u"z"},
      {8, 8, u"10"},
      {5, 1, u""},
      {5, 37, u""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.value << " radix " << row.radix);
    char16_t buf[40];
    // An invalid radix must actively write the empty string; without the marker a buffer that
    // happened to start with 0 would pass.
    buf[0] = u'#';
    EXPECT_EQ(CSiInttotext(row.value, buf, row.radix), buf);
    EXPECT_EQ(std::u16string(buf), row.expected);
  }
}

// ---- Formatting ------------------------------------------------------------

// Each row formats through a lambda, since a table cannot carry varargs.
struct WideRow {
  const char16_t* expected;
  // Called with the buffer and its size, returns what the formatter returned, so one loop can
  // check both text and count.
  std::function<int(char16_t*, size_t)> format;
};

TEST(CsStringFormat, WideConversions) {
  // Some rows need a closer look. In %05d the sign counts towards the width, so -42 becomes -0042.
  // In %#06x the prefix counts too: 0x00ff. A precision switches zero padding off, so %08.3d of 7
  // gives five spaces and 007, and %.0d of 0 prints nothing. A negative width passed for * means
  // left-aligned: -3 with 1 gives "1  ". With h the argument is cut to 16 bits, so 32768 prints as
  // -32768 and -1 as 65535.
  const std::vector<WideRow> rows = {
      {u"100%", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"100%%"); }},
      {u"A\u00E9\u263A", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%c%c%c", 'A', u'\u00E9', u'\u263A'); }},
      {u"[  x][x  ]", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"[%3c][%-3c]", 'x', 'x'); }},
      {u"wide|n\u00E9", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%s|%S", u"wide", "n\xE9"); }},
      {u"(null) (null)",
       [](char16_t* b, size_t n) {
         // The casts give each null the pointer type that its conversion reads from the argument
         // list.
         return CSiSnprintf(b, n, u"%s %S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr));
       }},
      {u"abc|   ab|ab   |", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%.3s|%5s|%-5s|", u"abcdef", u"ab", u"ab"); }},
      {u"n|w", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%hs|%ls", "n", u"w"); }},
      {u"-42 7 4294967295", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%d %i %u", -42, 7, 4294967295u); }},
      {u"+5  5 -5", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%+d % d %+d", 5, 5, -5); }},
      {u"-0042|42   |   42", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%05d|%-5d|%5d", -42, 42, 42); }},
      {u"ff FF 0xff 0XFF 10 010",
       [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%x %X %#x %#X %o %#o", 255, 255, 255, 255, 8, 8); }},
      {u"0x00ff", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%#06x", 255); }},
      {u"007||     007", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%.3d|%.0d|%08.3d", 7, 0, 7); }},
      {u"   1|1   |001|1  |",
       [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%*d|%-*d|%.*d|%*d|", 4, 1, 4, 1, 3, 1, -3, 1); }},
      {u"-32768 65535", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%hd %hu", 32768, -1); }},
      {u"-9223372036854775808 18446744073709551615 123456789ab",
       [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%lld %llu %lx", LLONG_MIN, ULLONG_MAX, 0x123456789abUL); }},
      {u"-2147483648", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%ld", static_cast<long>(INT_MIN)); }},
      {u"0x1234|0x0|  0xab", [](char16_t* b, size_t n) {
         // A null pointer prints as 0x0, not as "(null)", and the width counts the 0x, so 0xab
         // gets two spaces in front.
         return CSiSnprintf(b, n, u"%p|%p|%6p", reinterpret_cast<void*>(0x1234), nullptr, reinterpret_cast<void*>(0xab));
       }},
      // Unsupported conversions stay visible and take no argument.
      {u"%q 5 %", [](char16_t* b, size_t n) { return CSiSnprintf(b, n, u"%q %d %", 5); }},
  };
  for (const WideRow& row : rows) {
    SCOPED_TRACE(testing::PrintToString(std::u16string(row.expected)));
    char16_t buf[128];
    int n = row.format(buf, 128);
    EXPECT_EQ(std::u16string(buf), row.expected);
    // The returned count leaves out the terminator, so it equals the length of the expected text.
    EXPECT_EQ(n, static_cast<int>(std::u16string(row.expected).size()));
  }
}

TEST(CsStringFormat, NarrowSwapsStringWidths) {
  char buf[64];
  // Counted by output characters: 2 for the narrow text, 1 bar, 3 for the wide text, 1 bar and 1
  // for %c make 8. The character above U+00FF still takes one place, as '?'.
  EXPECT_EQ(CSStrSnprintf(buf, sizeof buf, "%s|%S|%c", "n\xE9", u"w\u00E9\u263A", 0xE9), 8);
  EXPECT_STREQ(buf, "n\xE9|w\xE9?|\xE9");
  CSStrSnprintf(buf, sizeof buf, "%S|%s", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr));
  EXPECT_STREQ(buf, "(null)|(null)");
  CSStrSnprintf(buf, sizeof buf, "%hs|%ls", "n", u"w");
  EXPECT_STREQ(buf, "n|w");
}

// For the shared integer and string paths, the C library is the reference.
TEST(CsStringFormat, IntegersAndStringsMatchCLibrary) {
  // Contradictory flags are included on purpose: - beats 0 and + beats the space, and the C
  // library decides what is right.
  const char* flags[] = {"", "-", "0", "+", " ", "#", "-0", "+0", "#0", "-+ #"};
  const char* widths[] = {"", "1", "7"};
  const char* precisions[] = {"", ".0", ".3"};
  const int values[] = {0, 1, -1, 42, -4711, INT_MIN, INT_MAX};
  for (const char* f : flags) {
    for (const char* w : widths) {
      for (const char* p : precisions) {
        for (char conv : std::string("diuxXo")) {
          // A finished spec looks like "[%-7.3d]". The brackets make padding visible at both ends.
          std::string spec = std::string("[%") + f + w + p + conv + "]";
          // Signed values also go through the unsigned conversions, so -1 has to appear as
          // 4294967295 under %u. For the plain int case this makes 90 flag, width and precision
          // combinations with 6 conversions and 7 values each.
          for (int v : values) {
            char want[64], got[64];
            int wn = std::snprintf(want, sizeof want, spec.c_str(), v);
            int gn = CSStrSnprintf(got, sizeof got, spec.c_str(), v);
            ASSERT_STREQ(got, want) << spec << " " << v;
            ASSERT_EQ(gn, wn) << spec << " " << v;
          }
          // The ll forms repeat the combinations with values that do not fit in 32 bits, such as
          // 1234567890123, so dropping the upper half would show.
          std::string lspec = std::string("[%") + f + w + p + "ll" + conv + "]";
          for (long long v : {LLONG_MIN, -1LL, 0LL, 1234567890123LL}) {
            char want[64], got[64];
            std::snprintf(want, sizeof want, lspec.c_str(), v);
            CSStrSnprintf(got, sizeof got, lspec.c_str(), v);
            ASSERT_STREQ(got, want) << lspec << " " << v;
          }
        }
        std::string sspec = std::string("[%") + f + w + p + "s]";
        // Lengths 0, 2 and 8 against width 7 and precision 3 give an empty text, a padded one and
        // one that is cut.
        for (const char* s : {"", "ab", "abcdefgh"}) {
          char want[64], got[64];
          std::snprintf(want, sizeof want, sspec.c_str(), s);
          CSStrSnprintf(got, sizeof got, sspec.c_str(), s);
          ASSERT_STREQ(got, want) << sspec << " " << s;
        }
      }
    }
  }
}

TEST(CsStringFormat, PrecisionBoundsReadOfUnterminatedString) {
  // ASan flags any read past the three characters.
  std::vector<char16_t> w = {u'a', u'b', u'c'};
  std::vector<char> n = {'x', 'y', 'z'};
  char16_t wb[8];
  char nb[8];
  // Neither source has a terminator, so the precision alone may end the read: three wide
  // characters and two narrow ones give 5.
  EXPECT_EQ(CSiSnprintf(wb, 8, u"%.3s%.2S", w.data(), n.data()), 5);
  EXPECT_EQ(std::u16string(wb), u"abcxy");
  EXPECT_EQ(CSStrSnprintf(nb, 8, "%.3s", n.data()), 3);
  EXPECT_STREQ(nb, "xyz");
}

TEST(CsStringFormat, TruncationTerminatesAndReportsCut) {
  struct Row {
    size_t size;
    int result;
    const char* text;  // nullptr: buffer untouched
  };
  // The full text "he42  xy" has 8 characters and so needs size 9. Size 8 already loses the y and
  // answers -1, and size 4 stops inside the number with "he4". Size 0 has no room even for the
  // terminator, so it reports the cut and writes nothing.
  const Row rows[] = {
      {0, -1, nullptr}, {1, -1, ""}, {4, -1, "he4"}, {6, -1, "he42 "}, {8, -1, "he42  x"}, {9, 8, "he42  xy"}, {20, 8, "he42  xy"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    // Exactly sized heap buffers: ASan catches a write past size.
    std::vector<char> n(row.size + 1, '#');
    std::vector<char16_t> w(row.size + 1, u'#');
    // %s takes the string width of the function's own family, so each call gets its matching
    // literal.
    EXPECT_EQ(CSStrSnprintf(n.data(), row.size, "he%d%4s", 42, "xy"), row.result);
    EXPECT_EQ(CSiSnprintf(w.data(), row.size, u"he%d%4s", 42, u"xy"), row.result);
    EXPECT_EQ(n[row.size], '#');
    EXPECT_EQ(w[row.size], u'#');
    if (!row.text) {
      EXPECT_EQ(n[0], '#');
      EXPECT_EQ(w[0], u'#');
      continue;
    }
    EXPECT_STREQ(n.data(), row.text);
    char16_t expected[32];
    // The expected text is widened, so the table needs only one form.
    CSChar2iChar(expected, row.text);
    EXPECT_EQ(std::u16string(w.data()), std::u16string(expected));
  }
}

TEST(CsStringFormat, UnsizedFormsStopAt1024) {
  const std::string long_n(2000, 'n');
  const std::u16string long_w(2000, u'w');
  // 1023 characters and the terminator fill the limit exactly. At 1024 the text is one too long,
  // so the result turns to -1 while 1023 characters remain in the buffer.
  for (size_t len : {size_t{1023}, size_t{1024}, size_t{2000}}) {
    SCOPED_TRACE(len);
    const bool fits = len < CS_SPRINTF_LIMIT;
    // The unsized calls are not told the buffer's length, so a buffer must have room for the limit
    // unless the result is known to be shorter.
    std::vector<char16_t> w(CS_SPRINTF_LIMIT);
    std::vector<char> n(CS_SPRINTF_LIMIT);
    // A precision given as * is read as an int, so the size_t has to be cast.
    EXPECT_EQ(CSiSprintf(w.data(), u"%.*s", static_cast<int>(len), long_w.c_str()), fits ? 1023 : -1);
    EXPECT_EQ(CSStrSprintf(n.data(), "%.*s", static_cast<int>(len), long_n.c_str()), fits ? 1023 : -1);
    EXPECT_EQ(CSiStrlen(w.data()), 1023u);
    EXPECT_EQ(CSStrlen(n.data()), 1023u);
  }
  // Width padding is bounded the same way.
  std::vector<char16_t> w(CS_SPRINTF_LIMIT);
  EXPECT_EQ(CSiSprintf(w.data(), u"%5000d", 1), -1);
  // Index 1022 is the last character before the terminator. It is still padding, since the digit
  // would come only at place 5000.
  EXPECT_EQ(w[1022], u' ');
}

// ---- Conversions -----------------------------------------------------------

TEST(CsStringConvert, Latin1RoundTripAndReplacement) {
  char all[256];
  // Starts at 1 because a 0 would end the text. Value i goes to index i - 1, which leaves index
  // 255 for the terminator.
  for (int i = 1; i < 256; ++i) all[i - 1] = static_cast<char>(i);
  all[255] = 0;
  char16_t wide[256];
  EXPECT_EQ(CSChar2iChar(wide, all), 255);
  // The byte value and the character code must be the same number, so 0xE9 becomes U+00E9 and is
  // not sign-extended.
  for (int i = 1; i < 256; ++i) ASSERT_EQ(wide[i - 1], static_cast<char16_t>(i));
  char back[256];
  EXPECT_EQ(CSiChar2Char(back, wide), 255);
  EXPECT_STREQ(back, all);

  // Each of the three characters beyond Latin-1 becomes one '?', so the length stays 5.
  EXPECT_EQ(CSiChar2Char(back, u"a\u0100\u263A\uFFFFb"), 5);
  EXPECT_STREQ(back, "a???b");
}

TEST(CsStringConvert, BoundedFormsCountTheTerminator) {
  struct Row {
    int count;
    int result;
    const char* text;  // nullptr: buffer untouched
  };
  // The source has four characters. A count of 3 leaves room for two and the terminator, 5 is the
  // exact fit, and 6 changes nothing more. A count of 1 writes just the terminator and returns 0,
  // while 0 and -1 return 0 without writing, so only the buffer tells these cases apart.
  const Row rows[] = {{-1, 0, nullptr}, {0, 0, nullptr}, {1, 0, ""}, {3, 2, "h\xE9"}, {5, 4, "h\xE9ll"}, {6, 4, "h\xE9ll"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    char16_t w[8];
    char n[8];
    for (int i = 0; i < 8; ++i) {
      w[i] = u'#';
      n[i] = '#';
    }
    EXPECT_EQ(CSChar2iCharL(w, "h\xE9ll", row.count), row.result);
    EXPECT_EQ(CSiChar2CharL(n, u"h\u00E9ll", row.count), row.result);
    if (!row.text) {
      EXPECT_EQ(w[0], u'#');
      EXPECT_EQ(n[0], '#');
      continue;
    }
    EXPECT_STREQ(n, row.text);
    // The wide result is turned back into bytes so that both forms can be held against the same
    // expected text.
    char back[8];
    CSiChar2Char(back, w);
    EXPECT_STREQ(back, row.text);
    // The terminator sits at index result, so this is the first place behind it. With count 6 it
    // is index 5, still within count but unwritten: unlike the bounded copies, these forms do not
    // zero-fill the rest.
    const int last = row.result + 1;
    if (last < 8) {
      EXPECT_EQ(w[last], u'#');
      EXPECT_EQ(n[last], '#');
    }
  }
}

// ---- Null pointers ---------------------------------------------------------

TEST(CsStringNull, NullInputsReadAsEmptyAndNullDestinationsAreIgnored) {
  const char16_t* nw = nullptr;
  const char* nn = nullptr;

  EXPECT_EQ(CSiStrlen(nw), 0u);
  EXPECT_EQ(CSStrlen(nn), 0u);
  EXPECT_EQ(CSiStrcmp(nw, u""), 0);
  // A null reads as an empty text, which sorts before any other.
  EXPECT_LT(CSiStrcmp(nw, u"a"), 0);
  EXPECT_EQ(CSiStrcmpi(u"", nw), 0);
  EXPECT_EQ(CSiStrncmp(nw, nw, 5), 0);
  EXPECT_GT(CSiStrncmpi(u"a", nw, 5), 0);
  EXPECT_EQ(CSStrcmp(nn, ""), 0);
  EXPECT_GT(CSStrcmpi("a", nn), 0);
  EXPECT_EQ(CSStrncmp(nn, "", 3), 0);
  EXPECT_EQ(CSiTexttoint(nw), 0);
  EXPECT_EQ(CSStrTexttoint(nn), 0);

  EXPECT_EQ(CSiStrchr(nw, u'a'), nullptr);
  // For an empty string a search for 0 finds the terminator, but a null has no terminator to point
  // at, so the answer is null.
  EXPECT_EQ(CSiStrrchr(nw, 0), nullptr);
  // An empty needle is found at the start of the haystack, and here that start is null.
  EXPECT_EQ(CSiStrstr(nw, u""), nullptr);
  EXPECT_EQ(CSStrchr(nn, 'a'), nullptr);
  EXPECT_EQ(CSStrrchr(nn, 'a'), nullptr);
  EXPECT_EQ(CSStrstr(nn, nn), nullptr);
  EXPECT_EQ(CSiStrupr(nullptr), nullptr);
  EXPECT_EQ(CSiStrlwr(nullptr), nullptr);

  // Null destinations.
  EXPECT_EQ(CSiStrcpy(nullptr, u"a"), nullptr);
  EXPECT_EQ(CSiStrncpy(nullptr, u"a", 4), nullptr);
  EXPECT_EQ(CSiStrcat(nullptr, u"a"), nullptr);
  EXPECT_EQ(CSiStrncat(nullptr, u"a", 1), nullptr);
  EXPECT_EQ(CSStrcpy(nullptr, "a"), nullptr);
  EXPECT_EQ(CSStrncpy(nullptr, "a", 4), nullptr);
  EXPECT_EQ(CSStrcat(nullptr, "a"), nullptr);
  EXPECT_EQ(CSiInttotext(5, nullptr, 10), nullptr);
  // Nothing fits into a null buffer, yet the answer is 0 and not -1, which is kept for text that
  // was cut.
  EXPECT_EQ(CSiSprintf(nullptr, u"%d", 1), 0);
  EXPECT_EQ(CSiSnprintf(nullptr, 10, u"%d", 1), 0);
  EXPECT_EQ(CSStrSprintf(nullptr, "%d", 1), 0);
  EXPECT_EQ(CSStrSnprintf(nullptr, 10, "%d", 1), 0);
  EXPECT_EQ(CSChar2iChar(nullptr, "a"), 0);
  EXPECT_EQ(CSChar2iCharL(nullptr, "a", 4), 0);
  EXPECT_EQ(CSiChar2Char(nullptr, u"a"), 0);
  EXPECT_EQ(CSiChar2CharL(nullptr, u"a", 4), 0);

  // Null sources copy as empty strings.
  char16_t w[4] = {u'#', u'#', u'#', u'#'};
  char n[4] = {'#', '#', '#', '#'};
  CSiStrcpy(w, nw);
  EXPECT_EQ(w[0], 0);
  // The copy above emptied the buffer, so it gets a one-character text again; appending a null
  // must leave that as it is.
  w[0] = u'x';
  w[1] = 0;
  CSiStrcat(w, nw);
  CSiStrncat(w, nw, 2);
  EXPECT_EQ(std::u16string(w), u"x");
  CSStrncpy(n, nn, 4);
  EXPECT_STREQ(n, "");
  EXPECT_EQ(CSChar2iChar(w, nn), 0);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(CSiChar2CharL(n, nw, 4), 0);
  EXPECT_EQ(n[0], 0);
  // A null format counts as an empty one: the result is 0 and the buffer is still terminated.
  EXPECT_EQ(CSiSnprintf(w, 4, nw), 0);
  EXPECT_EQ(w[0], 0);
  // The 4-character buffer is enough for this unsized call because an empty format writes only the
  // terminator.
  EXPECT_EQ(CSStrSprintf(n, nn), 0);
}

}  // namespace
