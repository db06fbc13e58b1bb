#pragma once
#include <cstdint>
#include <string>

#include "engine/prncore_api.h"
#include "platform/win/lfile.h"

struct DeviceContext;

// Statuses of the spool-file routines. Every one is logged as an internal
// error (source "spoolfil") before it is answered; the object stays usable.
enum : int32_t {
  kSFErrCreate = -508,     // the file cannot be created or opened
  kSFErrFrontEnd = -509,   // a reading operation on a front-end object
  kSFErrWrongSide = -510,  // writing (or closing) on the wrong side
  kSFErrDeleted = -511,    // the file was deleted
  kSFErrNoFile = -512,     // no file, or writing not enabled on a front-end object
  kSFErrShortWrite = -515,
  kSFErrClose = -517,
  kSFErrDelete = -518,
  kSFErrSeek = -519,       // the seek for a read failed
  kSFErrEndOfFile = -521,  // a read found nothing left
  kSFErrSize = -522,       // the seek to the end failed, or a skip went past it
};

// Characters, terminator included, of the name that a front-end creation
// hands out: the context's spool-file name field, from which the back end
// opens the file again. A longer name is never made: a folder whose own
// path is too long (a runtime root deep in the tree) is named through a
// descriptor this process holds ("/proc/self/fd/N"), which only this
// process's back end reads. A setting's folder must fit as it is written.
inline constexpr uint32_t kSFNameChars = 144;

// A job's spool file, seen from one side: the front end (the recording
// pass) appends pages to a new temporary file; the back end (the printing
// pass) reads a file by name and deletes it at the end. The records inside
// belong to their writers; this object only carries bytes.
class SpoolFile {
 public:
  enum class Side { kFrontEnd, kBackEnd };

  SpoolFile(Side side, bool write_option) : side_(side), writeOption_(write_option) {}
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  Side side() const { return side_; }
  // The file's name and handle; the playback driver reads spilled blocks
  // through the handle of a back-end file.
  const std::u16string& FileName() const { return name_; }
  win::HFILE Handle() const { return file_; }
  // The texts handed in at front-end creation (empty when too long).
  const std::u16string& PrinterName() const { return printer_; }
  const std::u16string& PortName() const { return port_; }
  const std::u16string& DocumentName() const { return document_; }

 private:
  friend struct SpoolFileOps;

  Side side_;
  bool writeOption_;
  bool deleted_ = false;
  win::HFILE file_ = win::HFILE_ERROR;
  std::u16string name_;
  uint32_t writeOffset_ = 0;
  bool inPage_ = false;
  uint32_t pageStart_ = 0;
  uint32_t pageSize_ = 0;
  std::u16string printer_, port_, document_;
};

// Makes a front-end object and its temporary file "~CVKnnnn.TMP" (four
// lower-case hex digits) in the directory "SpoolFileTempDir" of section
// "Spooler" of the main settings store (SpoolTempFolder: a drive-letter
// folder; a refused one fails), or, without that setting, in the runtime
// root's spool folder. The file is created exclusively and never
// through a link, so jobs that meet in one directory get files of their
// own. name (may be null) receives the file's name, kSFNameChars at most.
// The context, caller value and owner window are not used. 0; -508 when
// the file cannot be made (the object is still handed out, without a
// file); -3 when no object can be made (null handed out); -4 for a null out.
extern "C" PRNCORE_API int32_t SFCreateFrontEndSpoolFile(DeviceContext* context, SpoolFile** object,
                                                         uint16_t caller_value, const char16_t* printer,
                                                         const char16_t* port, const char16_t* document,
                                                         uint32_t owner_window, uint32_t write_option,
                                                         char16_t* name);
// Opens an existing file for reading. 0; -508 when it cannot be opened
// (the object is handed out all the same); -3, -4 as above.
extern "C" PRNCORE_API int32_t SFCreateBackEndSpoolFile(SpoolFile** object, const char16_t* name);

// Front end. A page starts with its first bytes: 0 bytes start no page and
// answer 0. Writes answer the count written; offset (may be null) is where
// the bytes landed. A context whose last error is negative has that error
// answered and nothing written. A write that would take the file past
// 2 GiB, where no offset could reach it, is a short write.
extern "C" PRNCORE_API int32_t SFStartPage(SpoolFile* object, uint16_t count, const void* data);
extern "C" PRNCORE_API int32_t SFEndPage(SpoolFile* object, uint32_t* page_start, uint32_t* page_size);
extern "C" PRNCORE_API int32_t SFWriteData(DeviceContext* context, SpoolFile* object, uint16_t count,
                                           const void* data, uint32_t* offset);
extern "C" PRNCORE_API int32_t SFNextWritePosition(SpoolFile* object);

// Back end. offset -1 reads at the current position; a count of 0 only
// positions the file. The count read; a read that finds nothing left
// answers -521, one that finds fewer bytes than asked the short count.
extern "C" PRNCORE_API int32_t SFReadBytes(SpoolFile* object, int32_t offset, uint16_t count, void* buffer);
extern "C" PRNCORE_API int32_t SFSkipBytes(SpoolFile* object, uint16_t count);
extern "C" PRNCORE_API int32_t SFBytesLeft(SpoolFile* object);
// Both sides (a front end only with the write option).
extern "C" PRNCORE_API int32_t SFGetSize(SpoolFile* object);

// Closes a back-end file and frees the object (the file stays).
extern "C" PRNCORE_API int32_t SFCloseSpoolFile(SpoolFile* object);
// Closes and deletes the file and marks the object deleted; a front-end
// object without the write option does nothing and answers 0.
extern "C" PRNCORE_API int32_t SFDeleteSpoolFile(SpoolFile* object);
// Frees the object: a front-end file is closed and stays for the back end,
// a back-end file is closed and deleted. The first failure is answered;
// the object is freed in every case.
extern "C" PRNCORE_API int32_t SFDestroySpoolFileObject(SpoolFile* object);
