/*
 * Answers the two commands that need no sensor: history lists the calibration record files of one
 * serial number as a tab-separated table, and references prints the reference instrument list with
 * past-due marks. RunRecordsCommand checks the arguments, picks the folders and today's date, and
 * hands over to PrintHistory or PrintReferences, which take those as parameters.
 */
#include "cli/records_command.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "reports/report_base_folder.h"
#include "calibration/calibration_record.h"
#include "cli/cli.h"
#include "platform/program_files.h"
#include "recording/local_time.h"

namespace korvin {

namespace {

constexpr char kHistoryUsage[] = "korvin-cli: history needs the serial number: history SERIAL";

// The local date as YYYY-MM-DD, handed to PrintReferences as today; 16 bytes hold the ten
// characters and the terminator with room to spare.
std::string Today() {
  const LocalDateTime t = CurrentLocalTime();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.year, t.month, t.day);
  return text;
}

// 0.1, not 0.100000.
std::string Shortest(double value) {
  char text[32];
  // %g keeps six significant digits and drops trailing zeros, so 0.1 prints "0.1" and 0.000012
  // prints "1.2e-05".
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

int PrintHistory(const std::filesystem::path& reportFolder, const std::string& serial,
                 std::ostream& out, std::ostream& err) {
  const std::filesystem::path folder = RecordFolder(reportFolder, serial);
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // The error_code overload ends the loop at once on a missing or unreadable folder instead of
  // throwing, so that case reaches the empty-list message below.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  // Sorted by full path, which within one folder is by file name.
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    err << "no calibration records of " << serial << " in " << folder.string() << '\n';
    // Finding no records is not a failure: the note goes to err and the exit status stays ok.
    return kExitOk;
  }
  out << "started\toperator\tas found\tadjustments\tas left\tfile\n";
  int status = kExitOk;
  for (const std::filesystem::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<ReadRecord> read = RecordFromJson(text);
    // A file that does not parse is named on err and skipped; the others are still listed, but the
    // exit status becomes a failure.
    if (!read) {
      err << file.string() << ": no calibration record this program can read\n";
      status = kExitFailure;
      continue;
    }
    const CalibrationRecord& r = read->record;
    size_t undone = 0;
    // Counts the undone adjustments: 3 adjustments with one undone print "3 (1 undone)"; with none
    // undone only "3" is printed.
    for (const RecordAdjustment& a : r.adjustments) undone += a.undone ? 1 : 0;
    out << r.started << '\t' << r.operatorName << '\t' << PhaseVerdict(r, kPhaseAsFound) << '\t'
        << r.adjustments.size() << (undone > 0 ? " (" + std::to_string(undone) + " undone)" : "")
        << '\t' << PhaseVerdict(r, kPhaseAsLeft) << '\t' << file.filename().string()
        << (read->intact ? "" : " (edited after it was written)") << '\n';
  }
  return status;
}

int PrintReferences(const std::filesystem::path& configFolder, const std::string& today,
                    std::ostream& out) {
  const std::vector<ReferenceInstrument> list = LoadReferences(configFolder);
  out << "name\tmodel\tserial\tcertificate\tcalibrated\tdue\tU (k=2)\tchannel\n";
  for (const ReferenceInstrument& r : list) {
    out << r.name << '\t' << r.model << '\t' << r.serial << '\t' << r.certificate << '\t'
        << r.calibrated << '\t' << r.due << (PastDue(r.due, today) ? " (past due)" : "") << '\t'
        << Shortest(r.uncertainty) << ' ' << r.uncertaintyUnit << '\t' << r.channel << '\n';
  }
  return kExitOk;
}

std::optional<int> RunRecordsCommand(const std::vector<std::string>& args, std::ostream& out,
                                     std::ostream& err) {
  // Nothing, not a usage error, so the caller can go on to its other commands.
  if (args.empty() || (args[0] != "history" && args[0] != "references")) return std::nullopt;
  if (args[0] == "references") {
    if (args.size() != 1) {
      err << "korvin-cli: references takes no arguments\n";
      return kExitUsage;
    }
    return PrintReferences(UserConfigFolder(), Today(), out);
  }
  // A second word starting with '-' is an option, not a serial, so it gets the usage text.
  if (args.size() != 2 || args[1].empty() || args[1][0] == '-') {
    err << kHistoryUsage << '\n';
    return kExitUsage;
  }
  return PrintHistory(ReportBaseFolderAtStartUp(ProgramFolder()), args[1], out, err);
}

}  // namespace korvin
