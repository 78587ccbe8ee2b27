#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "protocol/link_trace.h"

namespace korvin {

// `--trace FILE`, anywhere on the command line of any command. The file is opened only once the
// rest of the command line has been found good, so a bad argument never empties it.
struct CliTrace {
  SteadyClock clock;
  std::string file;                  // empty without --trace
  std::unique_ptr<LinkTrace> trace;  // null until opened
};

enum class TraceOption { kOk, kBadArguments };

// Takes `--trace FILE` out of `args`; `error` says what is wrong with it.
TraceOption TakeTraceOption(std::vector<std::string>& args, CliTrace& trace, std::string& error);

// Opens the trace asked for (if any) once the arguments are checked: the trace to hand the
// link (null without --trace), or nothing when the file cannot be written (said on `err`).
std::optional<LinkTrace*> OpenRequestedTrace(CliTrace* trace, std::ostream& err);

}  // namespace korvin
