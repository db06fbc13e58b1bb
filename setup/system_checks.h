#pragma once
// The two checks before anything is copied.
namespace setup {

// Every Windows NT but 3.51; never Win32s or Windows 9x.
bool IsSupportedWindows();
// The user's token holds the local Administrators group.
bool IsUserAdministrator();

}  // namespace setup
