#include <csignal>
#include <cstdlib>
#include <optional>

#include <string>
#include <vector>

#include "app/c_merido_app.h"
#include "app/c_merido_dlg_view.h"
#include "views/bench_window.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
  // Past a file size limit a write fails and the recorder reports it; the signal would end the
  // program instead, with the rows since the last safe copy still in memory.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::optional<uint16_t> simulated;
  for (const std::string& a : args) {
    if (a == "--bench") return korvin::RunBenchWindow(argc, argv, args);
    if (a == "--simulate") simulated = 0x1030;
    if (a.rfind("--simulate=", 0) == 0) {
      simulated = static_cast<uint16_t>(std::strtol(a.c_str() + 11, nullptr, 0));
    }
  }
  korvin::CMeridoDlgView::SetBenchOpener(
      [simulated](QWidget*) { korvin::OpenBenchWindow(simulated); });
  return korvin::CMeridoApp().Run(argc, argv);
}
