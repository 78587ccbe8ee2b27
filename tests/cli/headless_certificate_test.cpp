/*
 * Drives the certificate dialog headless through the calibration data view, with the rig's
 * simulated sensor and a scratch program folder in which a Certificate folder receives the PDF,
 * PNG and numbers file. The file deque answers file choices in order: first the template the
 * dialog opens with, then any save target. The tests check the "wrote:" lines and controls printed
 * on out, the question and message lines on err, and the files on disk. One also checks that
 * RunDialogCommand refuses the record option when it is given outside the certificate.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cli/dialog_command.h"
#include "cli/headless_session.h"
#include "reports/c_certificate.h"
#include "reports/certificate_template.h"
#include "support/dialog_rig.h"
#include "support/pdf_tools.h"
#include "support/temp_folder.h"
#include "support/tiny_png.h"

namespace korvin {
namespace {

using test::DialogRig;
using ::testing::HasSubstr;
using ::testing::Not;

// The standard template from the folder named by KORVIN_SHARE_DIR; each test gives it as the
// answer to the first file question.
const std::filesystem::path kStandardTemplate = KORVIN_SHARE_DIR "/ROVA_Standard.conf";

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// korvin-cli --factory certificate: the calibration data view opens, its "Generate certificate"
// opens the certificate, the steps run there.
Outcome Certificate(DialogRig& rig, std::vector<HeadlessStep> steps,
                    std::deque<std::filesystem::path> files, PictureSaver saver = {}) {
  // Only file choices are queued; a Yes/No question with no queued answer is answered No, as the
  // refused replace below shows.
  HeadlessSession::Options options;
  options.dialog = FindHeadlessDialog("certificate");
  options.steps = std::move(steps);
  options.answers.files = std::move(files);
  std::ostringstream out;
  std::ostringstream err;
  HeadlessSession session(std::move(options), rig.sim.clock, std::move(saver), out, err);
  const int status = session.Run(rig.environment);
  return {status, out.str(), err.str()};
}

TEST(HeadlessCertificate, CreateWritesTheCertificateFromTheCalibrationData) {
  test::ScratchFolder scratch("korvin-cli-certificate");
  DialogRig rig(0x1083);
  rig.environment.programFolder = scratch.path();
  // The Set step fills the Inspector field before Create; the template answers the one file
  // question, echoed on err.
  const Outcome r = Certificate(
      rig,
      {{HeadlessStep::Kind::kSet, "Inspector", "J. Doe"}, {HeadlessStep::Kind::kPress, "Create"}},
      {kStandardTemplate});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "? please select certificate config file -> " + kStandardTemplate.string() + "\n");
  // The PDF's name differs with the rig's sensor, as the other tests show with their own rig
  // codes.
  const std::filesystem::path pdf = scratch / "Certificate" / "2300 4227.pdf";
  EXPECT_THAT(r.out,
              ::testing::StartsWith("wrote: " + pdf.string() + "\nwrote: " +
                                    (scratch / "Certificate" / "certificate numbers.txt").string() +
                                    "\nInstrument: D850 QCM\n"));
  // The calibration data view hands its pressure check values over.
  EXPECT_THAT(r.out, HasSubstr("\nPressure / Nominal value: 8.000\n"));
  EXPECT_THAT(r.out, HasSubstr("\nPressure / Evaluation: Passed\n"));
  EXPECT_THAT(r.out, HasSubstr("\nInspector: J. Doe\n"));
  EXPECT_THAT(r.out, Not(HasSubstr("[Make]")));
  EXPECT_TRUE(std::filesystem::exists(pdf));
}

// --calibration-record FILE is the certificate's "Record file" field: "Create" adds the page of
// the results before and after adjustment; a file that is no record stops it with a message.
// The option belongs to the certificate alone.
TEST(HeadlessCertificate, CalibrationRecordAddsTheResultsPage) {
  test::ScratchFolder scratch("korvin-cli-certificate");
  DialogRig rig(0x1037);
  rig.environment.programFolder = scratch.path();
  const std::string record = KORVIN_TEST_RECORDS "/two-channels.json";
  const Outcome r = Certificate(rig,
                                {{HeadlessStep::Kind::kSet, kCertificateRecordLabel, record},
                                 {HeadlessStep::Kind::kPress, "Create"}},
                                {kStandardTemplate});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\nRecord file: " + record + "\n"));
  // Two pages: the certificate itself and the page of results that the record adds.
  const std::optional<test::PdfPageInfo> info =
      test::ReadPdfInfo(scratch / "Certificate" / "2300 4151.pdf");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->pages, 2);

  // The JSON stops after its format field, so the record cannot be used and Create ends with
  // status 1 and an error message.
  std::ofstream(scratch / "broken.json") << "{\"format\": \"korvin-calibration-record\"";
  const Outcome broken = Certificate(
      rig,
      {{HeadlessStep::Kind::kSet, kCertificateRecordLabel, (scratch / "broken.json").string()},
       {HeadlessStep::Kind::kPress, "Create"}},
      {kStandardTemplate});
  EXPECT_EQ(broken.status, 1);
  EXPECT_THAT(broken.err, HasSubstr("! Error:The calibration record cannot be used: "));

  std::ostringstream out;
  std::ostringstream err;
  // Given to the settings command the option is an argument error, exit 2.
  EXPECT_EQ(RunDialogCommand({"--simulate", "settings", "--calibration-record", record}, out, err),
            2);
  EXPECT_THAT(err.str(), HasSubstr("--calibration-record belongs to the certificate"));
}

// "Save as new " takes the second file; the first was the template the dialog opened with.
TEST(HeadlessCertificate, SaveAsNewWritesATemplate) {
  test::ScratchFolder scratch("korvin-cli-certificate");
  DialogRig rig(0x1035);
  rig.environment.programFolder = scratch.path();
  const std::filesystem::path saved = scratch / "lab";
  // The second file answer is the save target without suffix; ".conf" is added to the written
  // name.
  const Outcome r =
      Certificate(rig,
                  {{HeadlessStep::Kind::kSet, "Info4", "Next calibration in 12 months"},
                   {HeadlessStep::Kind::kPress, "Save as new "}},
                  {kStandardTemplate, saved});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, ::testing::StartsWith("wrote: " + saved.string() + ".conf\n"));
  // Reading the saved template back shows the edited Info4 and a field the edit did not touch.
  const TemplateValues values = ReadTemplateFile(scratch / "lab.conf");
  EXPECT_EQ(values[templatefield::kInfo4], "Next calibration in 12 months");
  EXPECT_EQ(values[templatefield::kTestMedium], "Synthetic air");

  // Over an existing file only when the question is answered Yes.
  const Outcome refused = Certificate(rig, {{HeadlessStep::Kind::kPress, "Save as new "}},
                                      {kStandardTemplate, scratch / "lab.conf"});
  EXPECT_THAT(refused.err, HasSubstr("already exists. Replace it? -> No\n"));
  EXPECT_THAT(refused.out, Not(HasSubstr("wrote:")));
}

// The hidden default "Make" is reached as Enter reaches it; a sensor that stops answering ends
// the certificate with "Communication error" and korvin-cli with 1.
TEST(HeadlessCertificate, MakeAndCommunicationError) {
  test::ScratchFolder scratch("korvin-cli-certificate");
  DialogRig rig(0x1035);
  rig.environment.programFolder = scratch.path();
  // The saver writes a tiny PNG at the path it is given; Make reports the PDF first and then that
  // PNG.
  const Outcome make = Certificate(
      rig, {{HeadlessStep::Kind::kPress, "Make"}}, {kStandardTemplate},
      [](TaskDialog&, const std::filesystem::path& png) { return test::WriteTinyPng(png); });
  EXPECT_EQ(make.status, 0) << make.err;
  const std::filesystem::path folder = scratch / "Certificate";
  EXPECT_THAT(make.out,
              ::testing::StartsWith("wrote: " + (folder / "2300 4149_Certificate.pdf").string() +
                                    "\nwrote: " + (folder / "2300 4149.png").string() + "\n"));

  // From here the simulated sensor refuses ReadCalibrationRecord; Create fails with status 1 and
  // leaves no PDF behind.
  rig.sim.model.Refuse("ReadCalibrationRecord", 7);
  const Outcome gone =
      Certificate(rig, {{HeadlessStep::Kind::kPress, "Create"}}, {kStandardTemplate});
  EXPECT_EQ(gone.status, 1);
  EXPECT_THAT(gone.err, HasSubstr("! Communication error\n"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "Certificate" / "2300 4149.pdf"));
}

}  // namespace
}  // namespace korvin
