#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "workbench/bench_command.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // Past a file size limit a write fails and the recorder reports it; the signal would end the
  // program instead, with the rows since the last safe copy still in memory.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  if (korvin::IsBenchCommand(args)) {
    for (const std::string& a : args) {
      if (a == "--help" || a == "-h") {
        std::cout << "usage: korvin-cli bench ...\n\n" << korvin::kBenchUsage;
        return 0;
      }
    }
    return korvin::RunBenchCommand(args, std::cout, std::cerr);
  }
  return korvin::RunCli(args, std::cout, std::cerr);
}
