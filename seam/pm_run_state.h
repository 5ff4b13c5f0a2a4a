// The state of one run on a backend, as the seam holds it and hands it to
// the backend's functions (backend.h says who makes and owns it).
#pragma once

#include <memory>
#include <type_traits>

struct PmBackend;

// The state of one run on one backend, from its Start to its WinTerminate.
struct PmRunState {
  virtual ~PmRunState() = default;
  // The table that serves the run when it is not the table whose Start made
  // the state: a backend that hands the run to another (Wayland to KDE or
  // X11) returns that one's state with that one's table. Null: its own.
  const PmBackend* table = nullptr;
};
// A run's state as Start hands it to the seam; null when the run cannot start.
using PmRun = std::unique_ptr<PmRunState>;

// The function F(S&, A...) of a backend whose run state is State (S itself,
// or a part that State derives from and that several of its tables share)
// as a slot's function (PmRunState&, A...); there is none for a function of
// another state.
template <typename State, auto F>
struct PmStateCall;
template <typename State, typename S, typename R, typename... A, R (*F)(S&, A...)>
  requires std::is_base_of_v<S, State>
struct PmStateCall<State, F> {
  static R Call(PmRunState& run, A... args) { return F(static_cast<State&>(run), args...); }
};

// The functions of a backend whose run state is State, as its table's slots:
// Op<F> for each, so that every function of one table takes the same state.
template <typename State>
struct PmServe {
  static_assert(std::is_base_of_v<PmRunState, State>, "a run state derives from PmRunState");
  template <auto F>
  static constexpr auto Op = &PmStateCall<State, F>::Call;
};
