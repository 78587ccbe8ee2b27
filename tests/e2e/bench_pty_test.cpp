// korvin-cli bench against several korvin-sim instances on pseudo-terminals, as a laboratory
// script runs it: a point for every sensor, and Ctrl-C in the middle of a run.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "calibration/calibration_record.h"
#include "recording/test_files.h"
#include "sim/sim_process.h"

namespace korvin {
namespace {

struct BenchRun {
  int status = -1;
  std::string out;
};

// The bench in `folder`, its stability limits from `folder`/cfg (a 4 s window, so that the
// run is short), standard error joined to standard output; `stopAfter` > 0 sends SIGINT then.
BenchRun Bench(const std::filesystem::path& folder, const std::string& args, int stopAfter = 0) {
  std::filesystem::create_directories(folder / "cfg" / "KORVIN");
  std::ofstream(folder / "cfg" / "KORVIN" / "korvin.ini")
      << "[Stability]\nDewPointWindow=4\nDewPointDrift=5\n";
  std::string command = "cd '" + folder.string() + "' && XDG_CONFIG_HOME='" +
                        (folder / "cfg").string() + "' ";
  if (stopAfter > 0) {
    // The shell waits in the foreground while a timer sends the program SIGINT, as Ctrl-C does.
    command += "timeout --preserve-status -s INT " + std::to_string(stopAfter) + " ";
  }
  command += std::string(KORVIN_CLI_PATH) + " bench " + args + " 2>&1";
  BenchRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.out += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return found;
}

// Three virtual sensors in one chamber, at -40 ℃ Td until the test changes the file.
struct ThreeSensors {
  ThreeSensors() : chamber(folder.path() / "chamber.txt") {
    std::ofstream(chamber) << "dewpoint = -40\n";
    for (const char* serial : {"30001", "30002", "30003"}) {
      sims.push_back(std::make_unique<sim::SimProcess>(
          KORVIN_SIM_PATH,
          std::vector<std::string>{"--serial", serial, "--chamber", chamber.string()}));
      ports += " --port " + sims.back()->path();
    }
  }
  test::TempFolder folder;
  std::filesystem::path chamber;
  std::vector<std::unique_ptr<sim::SimProcess>> sims;
  std::string ports;
};

TEST(BenchPty, TakePointWritesAnAsFoundPointIntoEverySensorsRecord) {
  ThreeSensors sensors;
  for (const auto& s : sensors.sims) ASSERT_FALSE(s->path().empty());
  // The chamber moves a little: within the test's lax limits the sensors are stable at once,
  // and their readings start to follow.
  std::ofstream(sensors.chamber) << "dewpoint = -39.5\n";
  test::TempFolder folder;
  const BenchRun run = Bench(folder.path(), sensors.ports +
                                           " --take-point -40.1 --phase as-found --operator Ada"
                                           " --tolerance 0.5 --report-folder rep --csv bench.csv");
  ASSERT_EQ(run.status, 0) << run.out;  // every point stable
  const std::vector<std::string> wrote = LinesStartingWith(run.out, "wrote: ");
  ASSERT_EQ(wrote.size(), 4u) << run.out;
  std::vector<double> means;
  EXPECT_EQ(wrote[0], "bench.csv");
  for (int i = 0; i < 3; ++i) {
    const std::string serial = "0003000" + std::to_string(i + 1);
    const std::filesystem::path file = wrote[1 + i];
    EXPECT_EQ(file.parent_path(), std::filesystem::path("rep") / "Calibration records" / serial);
    const auto read = RecordFromJson(ReadText(folder.path() / file));
    ASSERT_TRUE(read && read->intact) << file;
    EXPECT_EQ(read->record.identity.serial, serial);
    EXPECT_EQ(read->record.operatorName, "Ada");
    ASSERT_EQ(read->record.points.size(), 1u);
    const RecordPoint& p = read->record.points[0];
    EXPECT_EQ(p.phase, "as-found");
    EXPECT_DOUBLE_EQ(p.reference, -40.1);
    EXPECT_TRUE(p.stable);
    EXPECT_GE(p.n, 4);
    // Each sensor's own fixed error (0.5 to 1.5 ℃ Td) on the way from -40 to -39.5.
    EXPECT_GT(std::fabs(p.mean + 39.75), 0.2) << p.mean;
    EXPECT_LT(std::fabs(p.mean + 39.75), 1.8) << p.mean;
    EXPECT_EQ(p.verdict, std::fabs(p.error) <= 0.5 ? "pass" : "fail");
    means.push_back(p.mean);
  }
  EXPECT_TRUE(means[0] != means[1] || means[1] != means[2]) << "each sensor errs its own way";
  const std::string csv = ReadText(folder.path() / "bench.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "time,00030001 dew point [℃ Td],00030001 stable,00030001 error [℃ Td],"
            "00030002 dew point [℃ Td],00030002 stable,00030002 error [℃ Td],"
            "00030003 dew point [℃ Td],00030003 stable,00030003 error [℃ Td]");
}

TEST(BenchPty, CtrlCEndsEveryLinkAndKeepsEveryRowOfTheCsv) {
  ThreeSensors sensors;
  for (const auto& s : sensors.sims) ASSERT_FALSE(s->path().empty());
  test::TempFolder folder;
  const BenchRun run = Bench(folder.path(), sensors.ports + " --reference-value -40 --csv bench.csv", 8);
  EXPECT_EQ(run.status, 130) << run.out;
  EXPECT_EQ(LinesStartingWith(run.out, "wrote: "), std::vector<std::string>{"bench.csv"});
  // A printed line for every row, and a row for every line once the sensors were named.
  const std::string csv = ReadText(folder.path() / "bench.csv");
  const auto rows = std::count(csv.begin(), csv.end(), '\n') - 1;
  size_t named = 0;
  for (const std::string& line : LinesStartingWith(run.out, "")) {
    if (line.find("\t00030001 ") != std::string::npos) ++named;
  }
  EXPECT_GE(rows, 3) << csv;
  EXPECT_EQ(static_cast<size_t>(rows), named) << run.out;
  EXPECT_NE(csv.find("error [℃ Td]\n"), std::string::npos);
  // Each sensor was let go: the same ports take a new bench at once.
  const BenchRun again = Bench(folder.path(), sensors.ports + " --seconds 5");
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("\t00030003 -"), std::string::npos) << again.out;
}

// Lines of a running bench, read as they come; `react` sees the output so far after each one.
int BenchWhile(const std::filesystem::path& folder, const std::string& args,
               const std::function<void(const std::string&)>& react, std::string& out) {
  const std::string command =
      "cd '" + folder.string() + "' && " + KORVIN_CLI_PATH + " bench " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[1024];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    out += buffer;
    react(out);
  }
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One adapter drops out and comes back: its column says "gone" meanwhile and the same sensor is
// connected again; the other sensor's column goes on every second.
TEST(BenchPty, AnUnpluggedSensorIsGoneAndBackWhileTheOtherGoesOn) {
  test::TempFolder folder;
  const std::filesystem::path link = folder.path() / "adapter";
  const std::vector<std::string> options = {"--serial", "31002", "--link", link.string()};
  sim::SimProcess steady(KORVIN_SIM_PATH, {"--serial", "31001"});
  auto dropping = std::make_unique<sim::SimProcess>(KORVIN_SIM_PATH, options);
  ASSERT_FALSE(steady.path().empty());
  ASSERT_FALSE(dropping->path().empty());
  bool unplugged = false;
  bool back = false;
  std::string out;
  const int status = BenchWhile(
      folder.path(), "--port " + steady.path() + " --port " + link.string() + " --seconds 22",
      [&](const std::string& text) {
        if (!unplugged && text.find("\t00031002 -") != std::string::npos) {
          dropping.reset();
          unplugged = true;
        } else if (unplugged && !back && text.find("\t00031002 gone") != std::string::npos) {
          dropping = std::make_unique<sim::SimProcess>(KORVIN_SIM_PATH, options);
          back = true;
        }
      },
      out);
  EXPECT_EQ(status, 0) << out;
  ASSERT_TRUE(back) << out;
  const size_t gone = out.find("\t00031002 gone");
  EXPECT_NE(out.find("\t00031002 -", gone), std::string::npos) << "connected again\n" << out;
  // The steady sensor shows a value on every line once it answered first.
  const size_t first = out.rfind('\n', out.find("\t00031001 -"));
  const std::vector<std::string> lines =
      LinesStartingWith(out.substr(first == std::string::npos ? 0 : first + 1), "");
  EXPECT_GE(lines.size(), 15u) << out;
  for (const std::string& line : lines) {
    if (line.find('\t') == std::string::npos) continue;  // not a bench line
    EXPECT_NE(line.find("\t00031001 -"), std::string::npos) << line;
  }
}

TEST(BenchPty, ArgumentsAreCheckedBeforeAnyFileIsWritten) {
  test::TempFolder folder;
  for (const std::string& args :
       {std::string("--port A --take-point x --phase as-found --csv out.csv"),
        std::string("--port A --take-point -40 --csv out.csv"),
        std::string("--port A --chamber c.txt --csv out.csv"),
        std::string("--csv out.csv")}) {
    const BenchRun run = Bench(folder.path(), args);
    EXPECT_EQ(run.status, 2) << args << "\n" << run.out;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "out.csv"));
}

}  // namespace
}  // namespace korvin
