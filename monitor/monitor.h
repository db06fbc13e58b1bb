#pragma once
// Monitor: the one place where the system's programs and libraries reach the
// user-visible resources: RESPACK (dialog templates, menus, most strings,
// error pictures), the model's printer-resource module, DLGSVC's own strings
// and bitmaps, the button colours and logo all its dialogs share, a message
// box and the About dialog. It also holds the library's start and end.
//
// Every member is static. The state behind them is per process and guarded:
// job threads of the spooler may call at once. A printer-resource module is
// counted per file: each model's module is loaded once and freed at its
// last use, and each thread sees the module it took last (or, when it took
// none, the process's only one).
#include <cstdint>

#include "comsvc/cs_module.h"
#include "monitor/dlgsvc_api.h"
#include "monitor/mon_client.h"
#include "platform/ui/types.h"

class DLGSVC_API Monitor {
 public:
  Monitor() = delete;

  // ---- library start and end -------------------------------------------
  // Counted: the first start keeps the module (null: DLGSVC's own, loaded by
  // name), loads "RESPACK.DLL" and starts the capability cache; the end that
  // matches it frees RESPACK, every printer-resource module, the shared
  // pictures, brush and fonts, and ends the capability cache. A service used
  // before any start starts the library for the rest of the process, as the
  // library's load would.
  static void MonInit(ui::HINSTANCE module);
  static void MonDeInit();
  static ui::HINSTANCE GetInstance();   // DLGSVC's own module; null when not started
  static ui::HINSTANCE GetResModule();  // RESPACK; null when it did not load

  // ---- strings -----------------------------------------------------------
  // Each empties the buffer first and answers the characters copied (at most
  // size - 1, then a terminating zero); 0 for id 0 or a missing string.
  static int MonLoadString(uint32_t id, char16_t* buffer, int size);      // RESPACK
  static int MonResourceString(uint32_t id, char16_t* buffer, int size);  // DLGSVC's own
  static int MonLoadErrorString(uint32_t code, char16_t* buffer, int size);   // RESPACK 0x400 + (code & 0xFF)
  static int MonLoadErrorCaption(uint32_t code, char16_t* buffer, int size);  // RESPACK 0x500 + (code & 0xFF)
  // RESPACK string 672, or the built-in English text when RESPACK is missing.
  static const char16_t* OutOfMemoryText();

  // ---- bitmaps, menus, templates -----------------------------------------
  // Bitmaps are new objects the caller deletes; null when absent.
  static ui::HBITMAP MonLoadErrorBitmap(uint32_t code);  // RESPACK 384 + ((code >> 16) & 0xFF)
  static ui::HBITMAP MonLoadMonBitmap(uint32_t id);      // DLGSVC's own
  static ui::HBITMAP MonLoadPrtResBitmap(uint32_t id);   // the printer-resource module's, else RESPACK's
  // A resource of the printer-resource module in use; null when there is
  // none or it lacks the resource. Names and types are numbers
  // (MAKEINTRESOURCEW) or "#n".
  static CSResource MonLoadPrtResResource(const char16_t* name, const char16_t* type);
  // A menu or dialog template (type 5) of the printer-resource module in use,
  // else of RESPACK; null when absent. The caller destroys the menu and
  // frees the template (CSFreeResource).
  static ui::HMENU MonLoadMenu(const char16_t* name);
  static CSResource MonLoadTemplate(const char16_t* name);

  // ---- printer-resource modules ------------------------------------------
  // Takes one use of the named module (looked up in the printer-driver
  // directory only) and makes it this thread's module in use: 1, or 0 after
  // a system-modal box when it cannot be loaded. A null name does nothing
  // and answers 1.
  static int MonUsePrtRes(const char16_t* file_name);
  // Drops this thread's last use; the module is freed at its last use.
  // Nothing happens when the thread has no module in use.
  static void MonFreePrtRes();
  static ui::HINSTANCE GetPrtResModule();  // this thread's module in use, or null
  static int GetPrtResUsage();             // the uses of that module (0 for none)

  // The model index 0-5 of a model name, or 254; fills the capability file
  // name when a buffer is given and the index is known.
  static uint16_t MonGetPrinterIndexAndCVC(const char16_t* model_name, char16_t* file_name, int size);

  // ---- links: help topics, companion programs, videos ----------------------
  // A link code's help topic, or the start of the companion program or the
  // status monitor it names (the name may be a '|' list of models, resolved
  // against the installed drivers). 0; -16 when a help code's model has no
  // link information.
  static int32_t MonDoLink(ui::HWND window, uint16_t code, const char16_t* name, const char16_t* port);
  // Context help from help file slot 0 of the printer's model: commands 1
  // and 8 show the topic, 10 and 12 the pair (control, topic). 0; -16 when
  // the printer's link information cannot be had.
  static int32_t MonDoContextLink(ui::HWND window, uint16_t control, uint16_t topic, uint32_t command,
                                  const char16_t* printer, const char16_t* port);
  // Finds the model's video of the code on the drives (through each drive's
  // "CDVIDEO.INI") and opens it with its associated viewer. 0 when started
  // and for codes outside 300-326; -16 when there is no video for the code,
  // the user gave up or it did not start.
  static int32_t MonDoVideo(ui::HWND window, uint16_t code, const char16_t* model, const char16_t* port,
                            const char16_t* subfolder, const char16_t* section, const char16_t* key);

  // ---- colours and the logo ----------------------------------------------
  // Prepares the shared colours and pictures once (the device context may be
  // null: the screen's); MonUpdateColors prepares them again when the
  // system's button colours changed since.
  static void InitColors(ui::HDC dc);
  static void MonUpdateColors(ui::HDC dc);
  static void MonDrawCVLogoXP(const ui::DRAWITEMSTRUCT* item);  // the logo in the button colours
  static void MonDrawCVLogo(const ui::DRAWITEMSTRUCT* item);    // the logo as drawn
  // The brush of the button face the colours were prepared with (null until
  // they are); owned by the library.
  static ui::HBRUSH FaceBrush();
  // The normal dialog font: the dialog's own font at weight 400, made once
  // per process from the first dialog that asks; owned by the library.
  static ui::HFONT NormalDialogFont(ui::HWND dialog);

  // ---- boxes and the About dialog ----------------------------------------
  // A caption or text below 0x10000 is a RESPACK string id. The owner is
  // used only when it is a window; the type's low 16 bits are the box's.
  static int MonDoMessage(ui::HWND owner, const char16_t* caption, const char16_t* text, uint32_t type);
  // RESPACK template 101, modal; 0 when skipped or the template is missing,
  // else the dialog's result.
  static ui::INT_PTR MonDoAbout(ui::HWND owner, const char16_t* title, ui::BOOL skip);

  // ---- clients and the error dialog --------------------------------------
  // The client of that name (names match without case) with one more
  // reference, or a new client; null when there is no memory or no name.
  static MonitorClient MonUseMonitor(const char16_t* name);
  // Drops one reference: the references left, 0 when freed or for null. The
  // last one deletes the client's information dialog first.
  static int MonFreeMonitor(MonitorClient client);
  // Shows, replaces or closes the client's error (see mon_error.h for the
  // code's bits and the answers). `unused` is kept for the callers' sake.
  static int32_t MonDoError(MonitorClient client, uint32_t code, uint16_t line, int16_t printer_index,
                            ui::HWND window, const char16_t* source_file, uint16_t unused);
};

// The plain C forms: the same services for callers that have a monitor
// client (the client forms look in the printer-resource module in use first
// where the member looks in RESPACK alone).
extern "C" {
DLGSVC_API int MonLoadString(MonitorClient client, uint32_t id, char16_t* buffer, int size);
DLGSVC_API int MonResourceString(uint32_t id, char16_t* buffer, int size);
DLGSVC_API int MonLoadErrorString(MonitorClient client, uint32_t code, char16_t* buffer, int size);
DLGSVC_API int MonLoadErrorCaption(MonitorClient client, uint32_t code, char16_t* buffer, int size);
DLGSVC_API ui::HBITMAP MonLoadErrorBitmap(MonitorClient client, uint32_t code);
DLGSVC_API ui::HBITMAP MonLoadPrtResBitmap(MonitorClient client, uint32_t id);
DLGSVC_API ui::HMENU MonLoadMenu(MonitorClient client, const char16_t* name);
DLGSVC_API CSResource MonLoadTemplate(MonitorClient client, const char16_t* name);
DLGSVC_API int MonUsePrtRes(const char16_t* file_name);
// The box is owned by the client's window when it has one.
DLGSVC_API int MonDoMessage(MonitorClient client, const char16_t* caption, const char16_t* text, uint32_t type);
DLGSVC_API MonitorClient MonUseMonitor(const char16_t* name);
DLGSVC_API int MonFreeMonitor(MonitorClient client);
DLGSVC_API int32_t MonDoError(MonitorClient client, uint32_t code, uint16_t line, int16_t printer_index,
                              ui::HWND window, const char16_t* source_file, uint16_t unused);
}
