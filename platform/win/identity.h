#pragma once
#include <cstdint>
#include <string>

#include "platform/win/export.h"

// Who and where a process of the system is. A runtime root is one computer:
// its name is BREVANT_COMPUTERNAME when the process's environment sets it,
// else the first line of "computername" in the root, else "BRV" and eight
// hexadecimal digits drawn from the root's path, so that two roots are two
// computers. The user is BREVANT_USERNAME when set (a process can run as
// "SYSTEM"), else the login's name, else "User". Names are upper-case
// computer names of at most 15 characters and user names of at most 80;
// a longer or empty setting is passed over.
namespace win {

WIN_API std::u16string ComputerName();
WIN_API std::u16string UserName();

// The user name with its terminator in the buffer; *size is its size in
// characters on entry and the characters written (terminator included) on
// return, or the size needed when false is answered for a small buffer.
WIN_API bool GetUserNameW(char16_t* buffer, uint32_t* size);

}  // namespace win
