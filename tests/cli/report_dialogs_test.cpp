/*
 * Drives report dialogs without a screen through HeadlessSession and checks what they print and
 * which PDFs they leave behind. RunDialog turns a dialog name and a scripted list of button
 * presses into session options, runs the session against a DialogRig's environment, and returns
 * the exit status with the text of both streams. The PictureSaver given to the session produces
 * the PNG of the dialog that goes into the PDF: TinyPicture writes a small valid one, an empty
 * saver leaves none, and a noise image under a file size limit makes the save fail part-way. The
 * calibration-data view is also checked for its factory-mode gate.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <csignal>
#include <sstream>

#include "cli/dialog_command.h"
#include "cli/headless_session.h"
#include "support/dialog_rig.h"
#include "support/temp_folder.h"
#include "support/tiny_png.h"

namespace korvin {
namespace {

using test::DialogRig;
using ::testing::HasSubstr;

// Exit status of HeadlessSession::Run, with everything the session wrote to out and to err.
struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome RunDialog(DialogRig& rig, std::string_view dialog, std::vector<HeadlessStep> steps,
                  PictureSaver saver, bool json = false) {
  HeadlessSession::Options options;
  options.dialog = FindHeadlessDialog(dialog);
  options.steps = std::move(steps);
  options.json = json;
  std::ostringstream out;
  std::ostringstream err;
  // The session writes only to these local streams, so each call's output is separate; the text is
  // copied out before the streams go out of scope.
  HeadlessSession session(std::move(options), rig.sim.clock, std::move(saver), out, err);
  const int status = session.Run(rig.environment);
  return {status, out.str(), err.str()};
}

// Ignores the dialog and writes a fixed small PNG; the saver's result is whatever WriteTinyPng
// returns.
PictureSaver TinyPicture() {
  return [](TaskDialog&, const std::filesystem::path& png) { return test::WriteTinyPng(png); };
}

TEST(HeadlessReports, ServiceInfoPrintsTheFormAndWritesItsPdf) {
  test::ScratchFolder scratch("korvin-cli-reports");
  DialogRig rig(0x1030);
  rig.environment.programFolder = scratch.path();
  const std::filesystem::path pdf =
      scratch / "Sensor information" / (rig.environment.texts.serial + "_Info.pdf");

  const Outcome r =
      RunDialog(rig, "service-info", {{HeadlessStep::Kind::kPress, "Print to PDF"}}, TinyPicture());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, ::testing::StartsWith("wrote: " + pdf.string() + "\nDevice Name: D810"));
  EXPECT_THAT(r.out, HasSubstr("\nLow Boundary: -100.00\n"));
  EXPECT_THAT(r.out, HasSubstr("\nTemperature unit: ℃ (disabled)\n"));
  EXPECT_THAT(r.out, ::testing::EndsWith("\n[Print to PDF]\n"));
  EXPECT_TRUE(std::filesystem::exists(pdf));

  const Outcome json = RunDialog(
      rig, "service-info", {{HeadlessStep::Kind::kPress, "Print to PDF"}}, TinyPicture(), true);
  EXPECT_EQ(json.status, 0);
  // With json set, the same press produces machine-readable output whose files array names the PDF
  // that was written.
  EXPECT_THAT(json.out, HasSubstr("\"files\": [\"" + pdf.string() + "\"]}"));
}

TEST(HeadlessReports, AFailedPdfIsAFailure) {
  test::ScratchFolder scratch("korvin-cli-reports");
  DialogRig rig(0x1030);
  rig.environment.programFolder = scratch.path();
  const Outcome r =
      RunDialog(rig, "service-info", {{HeadlessStep::Kind::kPress, "Print to PDF"}}, {});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "! Error:Create PDF failed!\n");
  EXPECT_THAT(r.out, ::testing::Not(HasSubstr("wrote:")));
}

// A full disk during "Print to PDF" (a file size limit in a child process stands in for it):
// the picture's save fails half-way, the program lives to say "Error:Create PDF failed!", and
// neither the PNG nor a PDF is left. libharu used to get the cut picture and abort the program.
TEST(HeadlessReports, AFullDiskFailsThePdfAndLeavesNoFile) {
  test::ScratchFolder scratch("korvin-cli-full-disk");
  // The file size limit and the ignored signal apply to the whole process, so they are set in a
  // forked child and the test runner is not affected. The child reports back only through its exit
  // code.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit of 51,200 bytes. The 600 by 600 RGB image holds 1,080,000 bytes of
    // noise, which PNG cannot compress below that limit.
    const rlimit limit{50 * 1024, 50 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    DialogRig rig(0x1030);
    rig.environment.programFolder = scratch.path();
    const PictureSaver noise = [](TaskDialog&, const std::filesystem::path& png) {
      QImage image(600, 600, QImage::Format_RGB888);
      uint32_t x = 12345;
      for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int i = 0; i < image.bytesPerLine(); ++i) {
          x = x * 1103515245u + 12345u;  // noise: the PNG is far larger than the limit
          line[i] = static_cast<uchar>(x >> 16);
        }
      }
      return image.save(QString::fromStdString(png.string()), "PNG");
    };
    const Outcome r =
        RunDialog(rig, "service-info", {{HeadlessStep::Kind::kPress, "Print to PDF"}}, noise);
    // _exit skips the atexit handlers and static destructors copied from the parent test process.
    // 0 means the expected failure was reported; 3 means anything else.
    _exit(r.status == 1 && r.err == "! Error:Create PDF failed!\n" ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal, such as an abort during the PDF step, fails here and reports the
  // signal number.
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::filesystem::path folder = scratch / "Sensor information";
  // Either the folder was never created, or anything written into it was removed again.
  EXPECT_TRUE(!std::filesystem::exists(folder) || std::filesystem::is_empty(folder));
}

TEST(HeadlessReports, CalibrationDataInFactoryModeOnly) {
  test::ScratchFolder scratch("korvin-cli-reports");
  DialogRig rig(0x1030);
  rig.environment.programFolder = scratch.path();
  const Outcome r = RunDialog(rig, "calibration-data",
                              {{HeadlessStep::Kind::kPress, "Print to PDF"}}, TinyPicture());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::filesystem::path pdf =
      scratch / "Calibration data" / (rig.environment.texts.serial + "_Calidata.pdf");
  EXPECT_THAT(r.out, ::testing::StartsWith("wrote: " + pdf.string() + "\nDevice Name: D810"));
  EXPECT_THAT(r.out, HasSubstr("\nK5 sensor / Num of cali point: 6\nCali 1 / Reference: 99.990\n"));
  EXPECT_THAT(r.out, HasSubstr("\nA1: / Coeff 0: "));
  EXPECT_THAT(r.out, HasSubstr("\nSegment 8 / Coeff_A0: \n"));
  EXPECT_THAT(r.out,
              ::testing::EndsWith("\n[Print to PDF]\n[Generate certificate]\n[Exit]\n"));
  EXPECT_TRUE(std::filesystem::exists(pdf));

  // Without --factory the view is not reached, before anything is connected.
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunDialogCommand({"--simulate", "calibration-data"}, out, err), 2);
  EXPECT_THAT(err.str(), HasSubstr("calibration-data is reached in factory mode only"));
}

}  // namespace
}  // namespace korvin
