#pragma once
// Text routines of the common services.
//
// CSi* work on UTF-16 text (char16_t), CSStr* on 8-bit text (char), each
// with the C library semantics of the same stem unless noted here.
// 8-bit text is Latin-1: byte b is the character U+00bb.
//
// Null pointers never crash: a null input string reads as empty, a null
// destination is left alone and the call returns 0 or null.
// Case-insensitive routines fold ASCII and Latin-1 letters (A-Z and
// U+00C0..U+00DE except U+00D7 against their lower-case forms).

#include <cstdarg>
#include <cstddef>

#include "comsvc_api.h"

// ---- UTF-16 --------------------------------------------------------------

COMSVC_API size_t CSiStrlen(const char16_t* s);
COMSVC_API char16_t* CSiStrcpy(char16_t* dst, const char16_t* src);
// Unlike strncpy, dst is always terminated: at most count-1 characters are
// copied and the rest of the count characters are zero-filled, so nothing is
// written past dst[count-1]. count 0 writes nothing.
COMSVC_API char16_t* CSiStrncpy(char16_t* dst, const char16_t* src, size_t count);
COMSVC_API char16_t* CSiStrcat(char16_t* dst, const char16_t* src);
// As strncat: appends at most count characters, then a terminator.
COMSVC_API char16_t* CSiStrncat(char16_t* dst, const char16_t* src, size_t count);
COMSVC_API int CSiStrcmp(const char16_t* a, const char16_t* b);
COMSVC_API int CSiStrcmpi(const char16_t* a, const char16_t* b);
COMSVC_API int CSiStrncmp(const char16_t* a, const char16_t* b, size_t count);
COMSVC_API int CSiStrncmpi(const char16_t* a, const char16_t* b, size_t count);
COMSVC_API char16_t* CSiStrchr(const char16_t* s, char16_t c);
COMSVC_API char16_t* CSiStrrchr(const char16_t* s, char16_t c);
COMSVC_API char16_t* CSiStrstr(const char16_t* haystack, const char16_t* needle);
// In place; return s.
COMSVC_API char16_t* CSiStrupr(char16_t* s);
COMSVC_API char16_t* CSiStrlwr(char16_t* s);
// Leading white space, an optional sign, then decimal digits; 0 when there
// are no digits. Values out of range saturate at INT_MIN / INT_MAX.
COMSVC_API int CSiTexttoint(const char16_t* s);
// As _itow: radix 2..36, lower-case digits, a minus sign only in radix 10
// (other radixes show the 32-bit two's complement). The buffer needs room
// for 33 characters. An invalid radix gives an empty string.
COMSVC_API char16_t* CSiInttotext(int value, char16_t* buffer, int radix);

// ---- 8-bit ---------------------------------------------------------------

COMSVC_API size_t CSStrlen(const char* s);
COMSVC_API char* CSStrcpy(char* dst, const char* src);
// Always terminates within count, as CSiStrncpy.
COMSVC_API char* CSStrncpy(char* dst, const char* src, size_t count);
COMSVC_API char* CSStrcat(char* dst, const char* src);
// Bytes compare as unsigned values.
COMSVC_API int CSStrcmp(const char* a, const char* b);
COMSVC_API int CSStrcmpi(const char* a, const char* b);
COMSVC_API int CSStrncmp(const char* a, const char* b, size_t count);
COMSVC_API char* CSStrchr(const char* s, char c);
COMSVC_API char* CSStrrchr(const char* s, char c);
COMSVC_API char* CSStrstr(const char* haystack, const char* needle);
COMSVC_API int CSStrTexttoint(const char* s);

// ---- Formatting ----------------------------------------------------------
//
// Conversions: %% %c %s %S %d %i %u %x %X %o %p; flags - 0 + space #; width
// and precision, either may be *; length modifiers h, l, ll (l is this
// platform's long, 64 bits). In the CSi functions %s takes const char16_t*
// and %S const char*; in the CSStr functions the reverse. %hs always takes
// const char*, %ls always const char16_t*. A null string prints "(null)".
// %c takes an int and writes it as one character of the output's own type.
// %p prints 0x and lower-case hex digits. Any other conversion is copied
// to the output as written and takes no argument.
//
// Return: characters written without the terminator, or -1 when the text
// did not fit and was cut. Whenever size > 0 the buffer is terminated.
// A null buffer writes nothing and returns 0.

// Characters, terminator included, that the unsized CSiSprintf and
// CSStrSprintf ever write (the old Windows wsprintf limit): their result is
// cut at 1023 characters.
inline constexpr size_t CS_SPRINTF_LIMIT = 1024;

COMSVC_API int CSiSprintf(char16_t* buffer, const char16_t* format, ...);
COMSVC_API int CSiSnprintf(char16_t* buffer, size_t size, const char16_t* format, ...);
COMSVC_API int CSiVsnprintf(char16_t* buffer, size_t size, const char16_t* format, va_list args);
COMSVC_API int CSStrSprintf(char* buffer, const char* format, ...);
COMSVC_API int CSStrSnprintf(char* buffer, size_t size, const char* format, ...);
COMSVC_API int CSStrVsnprintf(char* buffer, size_t size, const char* format, va_list args);

// ---- Conversions ---------------------------------------------------------
//
// Latin-1 both ways; characters above U+00FF become '?'. Each returns the
// characters written without the terminator. The L forms write at most
// count characters, terminator included (nothing when count <= 0).

COMSVC_API int CSChar2iChar(char16_t* dst, const char* src);
COMSVC_API int CSChar2iCharL(char16_t* dst, const char* src, int count);
COMSVC_API int CSiChar2Char(char* dst, const char16_t* src);
COMSVC_API int CSiChar2CharL(char* dst, const char16_t* src, int count);
