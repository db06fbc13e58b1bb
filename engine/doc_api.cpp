// The C routines of a document.
#include "engine/c_guard.h"
#include "engine/document.h"
#include "engine/engine_status.h"

namespace {

// Answers a null document with kEngBadArg before f runs, so the lambdas below can take a
// reference. The two getters and DocDestroy return without it and deal with null in their own way.
template <class F>
int32_t OnDocument(Document* document, F f) {
  if (!document) return kEngBadArg;
  return CGuard(int32_t{kEngNoMemory}, [&] { return f(*document); });
}

}  // namespace

// Deleting null does nothing, so null also gives kEngOk. Document's destructor calls neither
// EndJob nor AbortDocument: end the job through DocDocumentComplete or DocAbortDocument first.
int32_t DocDestroy(Document* document) {
  delete document;
  return kEngOk;
}

int32_t DocSetCopyCount(Document* document, uint16_t copies) {
  return OnDocument(document, [&](Document& d) { return d.SetCopyCount(copies); });
}

int32_t DocSetOutputOptions(Document* document, uint16_t bits) {
  return OnDocument(document, [&](Document& d) { return d.SetOutputOptions(bits); });
}

// A null document reads as 0, the same answer as a document with no options set.
uint16_t DocGetOutputOptions(Document* document) { return document ? document->GetOutputOptions() : 0; }

int32_t DocSetPresentationOptions(Document* document, uint16_t bits) {
  return OnDocument(document, [&](Document& d) { return d.SetPresentationOptions(bits); });
}

uint16_t DocGetPresentationOptions(Document* document) { return document ? document->GetPresentationOptions() : 0; }

int32_t DocRegisterPage(Document* document, DeviceContext* context, Page* page) {
  return OnDocument(document, [&](Document& d) { return d.RegisterPage(context, page); });
}

int32_t DocDocumentComplete(Document* document, DeviceContext* context) {
  return OnDocument(document, [&](Document& d) { return d.DocumentComplete(context); });
}

int32_t DocRenderRegisteredPages(Document* document, DeviceContext* context) {
  return OnDocument(document, [&](Document& d) { return d.RenderRegisteredPages(context); });
}

int32_t DocAbortDocument(Document* document, DeviceContext* context, int32_t cancel_state, uint32_t mode) {
  // Having nothing to abort counts as success; without this check OnDocument would answer
  // kEngBadArg.
  if (!document) return kEngOk;
  return OnDocument(document, [&](Document& d) { return d.AbortDocument(context, cancel_state, mode); });
}
