// A headless calibration check against korvin-sim in a chamber: while the chamber holds still
// the point is taken stable; after the test moves the chamber's dew point the sensor settles
// slowly, the wait runs out and the point is taken marked not stable (exit status 1).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/sim_process.h"
#include "support/temp_folder.h"

namespace korvin {
namespace {

struct CheckRun {
  int status = -1;
  std::string out;
};

CheckRun RunCli(const std::string& environment, const std::string& args) {
  const std::string command =
      environment + " " + std::string(KORVIN_CLI_PATH) + " " + args + " 2>&1";
  CheckRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[512];
  while (fgets(buf, sizeof buf, pipe) != nullptr) run.out += buf;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The record file a run wrote, read and removed (it lies below the program's folder).
std::string TakeRecord(const std::string& out) {
  const size_t at = out.find("wrote: ");
  if (at == std::string::npos) return {};
  const std::string path = out.substr(at + 7, out.find('\n', at) - at - 7);
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  std::filesystem::remove(path);
  return text.str();
}

TEST(CalibrationCheckOverPty, PointsWaitForTheChamberToSettle) {
  test::ScratchFolder folder;
  const std::filesystem::path chamber = folder.path() / "chamber.txt";
  std::ofstream(chamber) << "dewpoint = -40\ntemperature = 23\n";
  // A short window keeps the test quick; the judgement is the same.
  std::filesystem::create_directories(folder.path() / "KORVIN");
  std::ofstream(folder.path() / "KORVIN" / "korvin.ini") << "[Stability]\nDewPointWindow=4\n";
  const std::string environment = "XDG_CONFIG_HOME=" + folder.path().string();

  sim::SimProcess simulator(KORVIN_SIM_PATH, {"--type", "0x1030", "--chamber", chamber.string()});
  ASSERT_FALSE(simulator.path().empty());
  const std::string check = "--port " + simulator.path() +
                            " calibration-check --set Operator=tester --press \"Take point\"";

  CheckRun run = RunCli(environment, check + " --input -40 --stable-minutes 1");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Points: 1  as-found  dew_point  ref -40.00  mean "), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("not stable"), std::string::npos) << run.out;
  std::string record = TakeRecord(run.out);
  EXPECT_NE(record.find("\"stable\": true"), std::string::npos) << record;
  EXPECT_NE(record.find("\"operator\": \"tester\""), std::string::npos) << record;

  std::ofstream(chamber) << "dewpoint = -30\ntemperature = 23\n";
  run = RunCli(environment, check + " --input -30 --stable-minutes 0.1");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("waiting for a stable reading"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("settling (drift +"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("not stable"), std::string::npos) << run.out;
  record = TakeRecord(run.out);
  EXPECT_NE(record.find("\"stable\": false"), std::string::npos) << record;
}

}  // namespace
}  // namespace korvin
