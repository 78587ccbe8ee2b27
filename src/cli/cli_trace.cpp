/*
 * Pulls every --trace FILE pair out of the argument list and later opens that file once, keeping
 * the open trace in the same CliTrace for reuse.
 */
#include "cli/cli_trace.h"

namespace korvin {

namespace {
constexpr char kTraceOption[] = "--trace";
}

TraceOption TakeTraceOption(std::vector<std::string>& args, CliTrace& trace, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != kTraceOption) continue;
    // The file name must be a separate, non-empty argument.
    if (i + 1 >= args.size() || args[i + 1].empty()) {
      error = "--trace needs a file name";
      return TraceOption::kBadArguments;
    }
    if (!trace.file.empty()) {
      error = "--trace is given twice";
      return TraceOption::kBadArguments;
    }
    trace.file = args[i + 1];
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
               args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    // The pair was erased, so the element now at i must be looked at again; at i = 0 the unsigned
    // decrement wraps and ++i brings it back to 0.
    --i;
  }
  return TraceOption::kOk;
}

std::optional<LinkTrace*> OpenRequestedTrace(CliTrace* trace, std::ostream& err) {
  // No trace asked for gives an engaged optional holding null, which differs from the empty
  // optional that means the open failed.
  if (trace == nullptr || trace->file.empty()) return nullptr;
  if (trace->trace == nullptr) {
    std::string error;
    trace->trace = LinkTrace::OpenFile(trace->file, trace->clock, error);
    if (trace->trace == nullptr) {
      err << "korvin-cli: " << error << '\n';
      return std::nullopt;
    }
  }
  return trace->trace.get();
}

}  // namespace korvin
