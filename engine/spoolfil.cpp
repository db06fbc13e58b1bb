/*
 * Carries a job's bytes through a temporary file: one object appends pages to a newly made file,
 * another opens that file by name, reads it and deletes it on destruction. The C entries at the
 * end pass their object through Run, which turns a null object into a status and logs failures, to
 * the operations in SpoolFileOps. Writing operations first go through CanWrite and reading ones
 * through CanRead, which keep the two sides apart. Appends go to the handle's current position, so
 * a helper that seeks just to measure must put the position back. The two objects have nothing in
 * common but the file and its name.
 */
#include "engine/spoolfil.h"

#include <climits>
#include <cstdio>
#include <new>

#include "engine/c_guard.h"
#include "engine/common/printer_info.h"
#include "engine/common/spool_temp_folder.h"
#include "engine/dev_cont.h"
#include "engine/engine_status.h"
#include "monitor/tlx_error.h"
#include "platform/win/clock.h"
#include "platform/win/temp_file.h"
#include "platform/win/text.h"

namespace {

constexpr uint32_t kMaxTempDirChars = 256;
// Text limits of front-end creation, terminator included.
constexpr size_t kPrinterChars = 65, kPortChars = 129, kDocumentChars = 65;

// Answers the status it was given, so a failure can be logged and returned in one expression. The
// line number is cut to 16 bits.
int32_t Logged(int32_t status, int line) {
  TlxLogInternalError(status, u"spoolfil", static_cast<uint16_t>(line));
  return status;
}
// A macro because __LINE__ has to be that of the failing place, not of a shared helper.
#define SF_FAIL(status) Logged((status), __LINE__)

// A text over the limit is dropped whole rather than cut, so a kept text is the caller's full one;
// null gives an empty text.
std::u16string Kept(const char16_t* text, size_t limit) {
  if (!text) return {};
  std::u16string s(text);
  return s.size() <= limit ? s : std::u16string();
}

// "<dir>~CVKnnnn.TMP", with a backslash after a directory of 4 or more
// characters (a shorter one, such as a drive root, ends in one already).
std::u16string TempName(const std::u16string& dir, uint32_t number) {
  // The mask holds the number to four hex digits, so the tail has 12 characters whatever the
  // number: 0x512AB gives "~CVK12ab.TMP".
  char tail[16];
  std::snprintf(tail, sizeof tail, "~CVK%.4x.TMP", number & 0xFFFF);
  return dir + (dir.size() >= 4 ? u"\\" : u"") + win::Widen(tail);
}

// Makes the file under a number that is free in the directory itself: the
// creation is exclusive, so a name another job took moves on to the next
// number instead of sharing its file.
int32_t CreateTempFile(std::u16string* name, win::HFILE* file) {
  // The name is read back from the context's field in this process only
  // (the back end runs in the front end's), so a folder whose own path is
  // too long may be named by one that serves this process.
  const std::u16string dir = SpoolTempFolderFitting(
      kMaxTempDirChars, [](const std::u16string& d) { return TempName(d, 0).size() < kSFNameChars; });
  // The length does not depend on the number, so the fitting test with number 0 holds for all
  // candidates below. A folder of 130 characters just fits: 130 + 1 backslash + 12 is 143, and the
  // terminator fills the 144.
  if (dir.empty()) return kSFErrCreate;
  // The clock makes jobs begin at different numbers, which keeps collisions few; uniqueness itself
  // comes from the exclusive creation.
  uint32_t number = win::GetTickCount();
  // 65536 tries visit each four-digit number once, whatever the start: after ffff the masked name
  // goes on at 0000.
  for (uint32_t tries = 0; tries <= 0xFFFF; ++tries, ++number) {
    std::u16string candidate = TempName(dir, number);
    bool exists = false;
    win::HFILE f = win::CreateNewFile(win::ToUtf8(candidate).c_str(), &exists);
    if (f != win::HFILE_ERROR) {
      *name = std::move(candidate);
      *file = f;
      return kEngOk;
    }
    // Only a taken name is worth another number; a missing folder or a refused creation would fail
    // the same way 65536 times.
    if (!exists) break;
  }
  return kSFErrCreate;
}

}  // namespace

// The operations behind the C entries; each answers a status that the
// entry logs when it is a failure.
struct SpoolFileOps {
  using Side = SpoolFile::Side;

  // Checks in the order side, deleted flag, file.
  static int32_t CanWrite(const SpoolFile& f) {
    if (f.side_ != Side::kFrontEnd) return kSFErrWrongSide;
    if (f.deleted_) return kSFErrDeleted;
    // A front-end object made without the write option does have a file, yet answers here as if it
    // had none.
    if (!f.writeOption_ || f.file_ == win::HFILE_ERROR) return kSFErrNoFile;
    return kEngOk;
  }
  static int32_t CanRead(const SpoolFile& f) {
    if (f.side_ != Side::kBackEnd) return kSFErrFrontEnd;
    if (f.deleted_) return kSFErrDeleted;
    if (f.file_ == win::HFILE_ERROR) return kSFErrNoFile;
    return kEngOk;
  }

  static int32_t Write(SpoolFile& f, uint16_t count, const void* data, uint32_t* offset) {
    if (int32_t st = CanWrite(f)) return st;
    // Tested before data, so a null pointer is accepted with a count of 0.
    if (count == 0) return 0;
    if (!data) return kEngBadArg;
    // Keeps writeOffset_ within INT32_MAX, since positions are answered as int32_t and negative
    // values mean errors. Subtracting on the limit's side avoids a wrapped sum: with a count of
    // 1000, the last offset accepted is 2147482647.
    if (f.writeOffset_ > static_cast<uint32_t>(INT32_MAX) - count) return kSFErrShortWrite;
    if (win::_lwrite(f.file_, data, count) != count) return kSFErrShortWrite;
    // Given out before the advance, so the caller gets where its bytes begin, not where they end.
    if (offset) *offset = f.writeOffset_;
    f.writeOffset_ += count;
    if (f.inPage_) f.pageSize_ += count;
    return count;
  }

  static int32_t StartPage(SpoolFile& f, uint16_t count, const void* data) {
    if (int32_t st = CanWrite(f)) return st;
    // Only the size is reset: pageStart_ and inPage_ keep their values, so a page still open goes
    // on counting from 0.
    if (count == 0) {
      f.pageSize_ = 0;
      return 0;
    }
    // Taken before Write moves the offset. With 1000 bytes in the file, a start of 40 bytes gives
    // page start 1000 and size 40; a further write of 60 makes the size 100.
    const uint32_t start = f.writeOffset_;
    int32_t written = Write(f, count, data, nullptr);
    if (written < 0) return written;
    f.pageStart_ = start;
    f.inPage_ = true;
    // Assigned, not added: if the previous page was not ended, Write has just added these bytes to
    // that page's size.
    f.pageSize_ = count;
    return written;
  }

  // Does not ask whether a page is open, so a second call answers the same start and size. Bytes
  // written afterwards advance the file but belong to no page until the next StartPage.
  static int32_t EndPage(SpoolFile& f, uint32_t* start, uint32_t* size) {
    if (int32_t st = CanWrite(f)) return st;
    f.inPage_ = false;
    if (start) *start = f.pageStart_;
    if (size) *size = f.pageSize_;
    return kEngOk;
  }

  static int32_t NextWritePosition(const SpoolFile& f) {
    if (int32_t st = CanWrite(f)) return st;
    return static_cast<int32_t>(f.writeOffset_);
  }

  // The size, the position left where it was.
  static int32_t SizeOf(const SpoolFile& f) {
    // The old position is saved and restored because Write and a Read at offset -1 go on from it;
    // if it cannot be restored, the size is not answered either.
    const int32_t here = win::_llseek(f.file_, 0, win::FILE_CURRENT);
    if (here < 0) return kSFErrSize;
    const int32_t end = win::_llseek(f.file_, 0, win::FILE_END);
    if (end < 0 || win::_llseek(f.file_, here, win::FILE_BEGIN) != here) return kSFErrSize;
    return end;
  }

  static int32_t Size(const SpoolFile& f) {
    if (f.side_ == Side::kFrontEnd) {
      if (int32_t st = CanWrite(f)) return st;
    } else if (int32_t st = CanRead(f)) {
      return st;
    }
    return SizeOf(f);
  }

  static int32_t Read(SpoolFile& f, int32_t offset, uint16_t count, void* buffer) {
    if (int32_t st = CanRead(f)) return st;
    // The seek comes before the count is looked at, which is what lets a count of 0 just position
    // the file.
    if (offset != -1 && win::_llseek(f.file_, offset, win::FILE_BEGIN) != offset) return kSFErrSeek;
    if (count == 0) return 0;
    if (!buffer) return kEngBadArg;
    const uint32_t got = win::_lread(f.file_, buffer, count);
    // A failed read and the end of the file share one status. In a 100-byte file, 20 bytes asked
    // at offset 90 answer 10, and the next read at -1 ends here.
    if (got == static_cast<uint32_t>(win::HFILE_ERROR) || got == 0) return kSFErrEndOfFile;
    return static_cast<int32_t>(got);
  }

  // Bytes from the read position to the end.
  static int32_t Left(const SpoolFile& f) {
    const int32_t size = SizeOf(f);
    if (size < 0) return size;
    const int32_t here = win::_llseek(f.file_, 0, win::FILE_CURRENT);
    if (here < 0) return kSFErrSize;
    // A seek may have put the position beyond the end; that counts as nothing left, not as a
    // negative number, which callers would take for an error.
    return here < size ? size - here : 0;
  }

  static int32_t Skip(SpoolFile& f, uint16_t count) {
    if (int32_t st = CanRead(f)) return st;
    // Compared first because a seek past the end can succeed by itself. With 10 bytes left, a skip
    // of 11 fails and the position stays.
    const int32_t left = Left(f);
    if (left < 0) return left;
    if (count > left || win::_llseek(f.file_, count, win::FILE_CURRENT) < 0) return kSFErrSize;
    return kEngOk;
  }

  static int32_t BytesLeft(const SpoolFile& f) {
    if (int32_t st = CanRead(f)) return st;
    return Left(f);
  }

  // Closes the handle, which is gone afterwards whatever close answered.
  static int32_t CloseHandle(SpoolFile& f) {
    if (f.file_ == win::HFILE_ERROR) return kEngOk;
    const bool closed = win::_lclose(f.file_) == 0;
    // Cleared even after a failed close, so that no later call closes a handle value that may by
    // then belong to another file.
    f.file_ = win::HFILE_ERROR;
    return closed ? int32_t{kEngOk} : int32_t{kSFErrClose};
  }

  static int32_t CloseAndDelete(SpoolFile& f) {
    // The handle is closed before the name is deleted. The deletion is tried even when the close
    // failed, but the close's status is then the one answered.
    int32_t status = CloseHandle(f);
    if (!f.name_.empty() && OpenFileWide(f.name_.c_str(), win::OF_DELETE) == win::HFILE_ERROR && status == kEngOk)
      status = kSFErrDelete;
    // Set whatever the outcome: later operations answer kSFErrDeleted and Release does not try the
    // deletion again.
    f.deleted_ = true;
    return status;
  }

  static int32_t Delete(SpoolFile& f) {
    if (f.side_ == Side::kFrontEnd && !f.writeOption_) return kEngOk;
    if (f.deleted_) return kSFErrDeleted;
    if (f.file_ == win::HFILE_ERROR) return kSFErrNoFile;
    return CloseAndDelete(f);
  }

  static int32_t Close(SpoolFile& f) {
    if (f.side_ != Side::kBackEnd) return kSFErrWrongSide;
    if (f.deleted_) return kSFErrDeleted;
    if (f.file_ == win::HFILE_ERROR) return kSFErrNoFile;
    return CloseHandle(f);
  }

  // What destruction does before the object is freed.
  static int32_t Release(SpoolFile& f) {
    if (f.deleted_) return kEngOk;
    // A back-end object that failed to open its file keeps the name, but the missing handle stops
    // it from deleting a file it did not open.
    if (f.side_ == Side::kBackEnd) return f.file_ == win::HFILE_ERROR ? kEngOk : CloseAndDelete(f);
    return CloseHandle(f);
  }

  static void KeepTexts(SpoolFile& f, const char16_t* printer, const char16_t* port, const char16_t* document) {
    f.printer_ = Kept(printer, kPrinterChars);
    f.port_ = Kept(port, kPortChars);
    f.document_ = Kept(document, kDocumentChars);
  }

  static int32_t CreateFrontEnd(SpoolFile& f, char16_t* name) {
    if (CreateTempFile(&f.name_, &f.file_) != kEngOk) return kSFErrCreate;
    if (name) {
      // No length is passed in: the caller's buffer must hold kSFNameChars, which the folder's
      // fitting test is measured against. copy writes no terminator, so it is added separately.
      f.name_.copy(name, f.name_.size());
      name[f.name_.size()] = u'\0';
    }
    return kEngOk;
  }

  static int32_t OpenBackEnd(SpoolFile& f, const char16_t* name) {
    if (!name || !*name) return kSFErrCreate;
    f.name_ = name;
    f.file_ = OpenFileLow(name, static_cast<int32_t>(win::OF_READ | win::OF_SHARE_DENY_READ));
    return f.file_ == win::HFILE_ERROR ? int32_t{kSFErrCreate} : int32_t{kEngOk};
  }
};

namespace {

// Runs one operation on an object: -4 for none; failures are logged.
template <class F>
int32_t Run(SpoolFile* object, int line, F op) {
  // Only negative results are logged; the others pass unchanged, as they may be byte counts or
  // positions. line is the entry's own, so the log tells which entry failed.
  return CGuard<int32_t>(kEngNoMemory, [&]() -> int32_t {
    int32_t status = object ? op(*object) : kEngBadArg;
    return status < 0 ? Logged(status, line) : status;
  });
}

int32_t ContextError(const DeviceContext* context) {
  if (!context) return kEngOk;
  // The mark is checked before lastError is read, so a structure of another layout is refused
  // rather than read. A null context holds no error.
  if (context->sizeMark != kDCStoredSize) return kEngBadArg;
  return context->lastError < 0 ? context->lastError : kEngOk;
}

}  // namespace

int32_t SFCreateFrontEndSpoolFile(DeviceContext*, SpoolFile** object, uint16_t, const char16_t* printer,
                                  const char16_t* port, const char16_t* document, uint32_t, uint32_t write_option,
                                  char16_t* name) {
  if (!object) return SF_FAIL(kEngBadArg);
  *object = nullptr;
  return CGuard<int32_t>(kEngNoMemory, [&]() -> int32_t {
    auto* f = new (std::nothrow) SpoolFile(SpoolFile::Side::kFrontEnd, write_option != 0);
    if (!f) return SF_FAIL(kEngNoMemory);
    *object = f;
    // The object is already in the caller's hands, so if copying the texts or making the file
    // fails it is not lost, and the caller still has to destroy it.
    SpoolFileOps::KeepTexts(*f, printer, port, document);
    int32_t status = SpoolFileOps::CreateFrontEnd(*f, name);
    return status < 0 ? SF_FAIL(status) : status;
  });
}

int32_t SFCreateBackEndSpoolFile(SpoolFile** object, const char16_t* name) {
  if (!object) return SF_FAIL(kEngBadArg);
  *object = nullptr;
  return CGuard<int32_t>(kEngNoMemory, [&]() -> int32_t {
    auto* f = new (std::nothrow) SpoolFile(SpoolFile::Side::kBackEnd, false);
    if (!f) return SF_FAIL(kEngNoMemory);
    *object = f;
    // As on the front end, the object was handed out first and needs destroying even when the open
    // fails.
    int32_t status = SpoolFileOps::OpenBackEnd(*f, name);
    return status < 0 ? SF_FAIL(status) : status;
  });
}

int32_t SFStartPage(SpoolFile* object, uint16_t count, const void* data) {
  return Run(object, __LINE__, [&](SpoolFile& f) { return SpoolFileOps::StartPage(f, count, data); });
}

int32_t SFEndPage(SpoolFile* object, uint32_t* page_start, uint32_t* page_size) {
  return Run(object, __LINE__, [&](SpoolFile& f) { return SpoolFileOps::EndPage(f, page_start, page_size); });
}

int32_t SFWriteData(DeviceContext* context, SpoolFile* object, uint16_t count, const void* data, uint32_t* offset) {
  return Run(object, __LINE__, [&](SpoolFile& f) {
    // A held context error wins over the object's own state, so a wrong-side or deleted object is
    // not noticed while it lasts.
    int32_t held = ContextError(context);
    return held < 0 ? held : SpoolFileOps::Write(f, count, data, offset);
  });
}

int32_t SFNextWritePosition(SpoolFile* object) {
  return Run(object, __LINE__, [](SpoolFile& f) { return SpoolFileOps::NextWritePosition(f); });
}

int32_t SFReadBytes(SpoolFile* object, int32_t offset, uint16_t count, void* buffer) {
  return Run(object, __LINE__, [&](SpoolFile& f) { return SpoolFileOps::Read(f, offset, count, buffer); });
}

int32_t SFSkipBytes(SpoolFile* object, uint16_t count) {
  return Run(object, __LINE__, [&](SpoolFile& f) { return SpoolFileOps::Skip(f, count); });
}

int32_t SFBytesLeft(SpoolFile* object) {
  return Run(object, __LINE__, [](SpoolFile& f) { return SpoolFileOps::BytesLeft(f); });
}

int32_t SFGetSize(SpoolFile* object) {
  return Run(object, __LINE__, [](SpoolFile& f) { return SpoolFileOps::Size(f); });
}

int32_t SFCloseSpoolFile(SpoolFile* object) {
  // Once Close has got as far as the handle, the object is freed, even when the close fails with
  // kSFErrClose; the caller must not use it after that status or after 0.
  int32_t status = Run(object, __LINE__, [](SpoolFile& f) { return SpoolFileOps::Close(f); });
  // A deleted or wrong-side object stays for its owner to destroy.
  if (object && status != kSFErrWrongSide && status != kSFErrDeleted && status != kSFErrNoFile) delete object;
  return status;
}

int32_t SFDeleteSpoolFile(SpoolFile* object) {
  // The object outlives its file and still needs SFDestroySpoolFileObject, which then answers 0
  // because nothing is left to close.
  return Run(object, __LINE__, [](SpoolFile& f) { return SpoolFileOps::Delete(f); });
}

int32_t SFDestroySpoolFileObject(SpoolFile* object) {
  int32_t status = Run(object, __LINE__, [](SpoolFile& f) { return SpoolFileOps::Release(f); });
  // Outside Run, so a failed release does not keep the object alive; for a null object the delete
  // does nothing and kEngBadArg is answered.
  delete object;
  return status;
}
