#pragma once
#include <exception>

// Runs the body of a C entry point: what it answers, or fail when it throws
// (no memory left), so that no exception leaves the library.
template <class R, class F>
R CGuard(R fail, F body) noexcept {
  try {
    return body();
  } catch (const std::exception&) {
    return fail;
  }
}
