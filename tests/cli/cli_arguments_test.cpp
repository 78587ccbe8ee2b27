/*
 * Calls RunCli with argument lists that are each wrong in one way and expects exit code 2 with a
 * message naming the problem on err. Two of the cases give a --trace file that already holds text,
 * and afterwards that text must be unchanged. A last case puts the command word right after
 * --trace, where it is taken as the trace file's name, so no command is left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/cli.h"
#include "support/temp_folder.h"

namespace korvin {
namespace {

using ::testing::HasSubstr;

// Bad arguments are found before anything is opened or connected: exit 2, the argument named,
// and a --trace file neither made nor emptied.
TEST(CliArguments, BadArgumentsExitTwoAndTouchNothing) {
  test::ScratchFolder scratch("korvin-cli-args");
  const std::string trace = (scratch / "t").string();
  std::ofstream(trace) << "earlier trace\n";
  // 300 letters plus ".conf" make a name above the 255-byte limit the case expects.
  const std::string longName = std::string(300, 'a') + ".conf";
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--port", "A", "--port", "B", "info"}, "--port is given twice"},
      {{"--simulate", "--port", "X", "info"}, "--port and --simulate exclude each other"},
      {{"--simulate", "watch", "--count", "1", "--count", "2"}, "--count is given twice"},
      {{"--simulate", "info", "--count", "3"}, "info does not take --count"},
      {{"--simulate", "watch", "--file", "x"}, "watch does not take --file"},
      {{"--simulate", "settings", "--set", "Output filter active=2"},
       "\"Output filter active\" takes 1 or 0"},
      {{"--simulate", "--simulate=0x1035", "settings"}, "--simulate is given twice"},
      {{"--simulate", "--factory", "certificate", "--file", longName},
       "a file name longer than 255 bytes"},
      {{"--trace", trace, "--bogus", "info"}, "unknown option --bogus"},
      {{"--trace", trace, "--simulate", "settings", "--press", "Nope"}, "has no button"},
  };
  // Each case gets fresh streams, so err holds only its own message; args.back() names the failing
  // case in the test output.
  for (const auto& c : cases) {
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCli(c.args, out, err), 2) << c.args.back();
    EXPECT_THAT(err.str(), HasSubstr(c.error));
  }
  // Two cases passed this file to --trace; its earlier text must be intact, so neither run opened
  // it for writing.
  std::ifstream in(trace);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier trace\n");

  // "--trace info": the command was taken as the file's name; no such file is made.
  std::ostringstream out;
  std::ostringstream err;
  const std::string named = (scratch / "info").string();
  EXPECT_EQ(RunCli({"--simulate", "--trace", named}, out, err), 2);
  EXPECT_THAT(err.str(), HasSubstr("no command given"));
  EXPECT_FALSE(std::filesystem::exists(named));
}

}  // namespace
}  // namespace korvin
