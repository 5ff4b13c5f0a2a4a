// For a backend whose run state still lives in its own files rather than in
// a PmRunState of its own: its functions without the state, as slots, and
// the empty state that its Start hands the seam. A new backend uses PmServe.
#pragma once

#include <memory>
#include <string>

#include "backend.h"

template <auto F>
struct PmStatelessCall;
template <typename R, typename... A, R (*F)(A...)>
struct PmStatelessCall<F> {
  static R Call(PmRunState&, A... args) { return F(args...); }
};
template <auto F>
constexpr auto PmStateless = &PmStatelessCall<F>::Call;

// The Start of such a backend, whose own Start says only whether the run can start.
template <bool (*Start)(ERRORID*, std::string*)>
PmRun PmStatelessStart(ERRORID* id, std::string* message) {
  return Start(id, message) ? std::make_unique<PmRunState>() : nullptr;
}
