#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "reports/report_paths.h"

namespace korvin {

// What a calibration check keeps on record (docs/calibration-record.md describes the file).
inline constexpr char kCalibrationRecordFormat[] = "korvin-calibration-record";
inline constexpr int kCalibrationRecordVersion = 1;
inline constexpr char kToolVersion[] = "korvin 1.1";

// Channels a check can take points of, as the record names them.
inline constexpr char kChannelDewPointName[] = "dew_point";
inline constexpr char kChannelPressureName[] = "pressure";
inline constexpr char kChannelAnalogueName[] = "analogue_output";

inline constexpr char kPhaseAsFound[] = "as-found";
inline constexpr char kPhaseAsLeft[] = "as-left";

struct RecordIdentity {
  std::string type;  // "0x1030"
  std::string name;
  std::string serial;
  std::string item;
  std::string firmware;
  std::string hardware;
  std::string calibrationDate;
};

struct ReferenceInstrument {
  std::string name;
  std::string model;
  std::string serial;
  std::string certificate;
  std::string calibrated;    // yyyy-mm-dd
  std::string due;           // yyyy-mm-dd
  double uncertainty = 0.0;  // U (k = 2)
  std::string uncertaintyUnit;
  std::string channel;
  // In a record only: the due date had passed, and the operator used it all the same.
  bool pastDue = false;
  bool usedPastDue = false;
};

struct RecordAmbient {
  std::string temperature;
  std::string humidity;
  std::string pressure;
};

struct RecordTolerance {
  std::string channel;
  double tolerance = 0.0;
  std::string unit;
};

struct RecordPoint {
  std::string phase;
  std::string channel;
  std::string unit;
  double reference = 0.0;
  double mean = 0.0;
  double sigma = 0.0;
  int n = 0;
  double window = 0.0;
  bool stable = false;
  double error = 0.0;
  double tolerance = 0.0;
  std::string verdict;  // "pass" / "fail"
  std::string time;     // ISO 8601 with offset
};

struct AdjustedValue {
  std::string name;
  std::string unit;
  std::optional<double> before;
  std::optional<double> after;
};

struct RecordAdjustment {
  std::string time;
  std::string dialog;
  std::vector<std::string> commands;
  std::vector<AdjustedValue> values;
  bool undoable = false;
  bool undone = false;
};

struct CalibrationRecord {
  std::string tool = kToolVersion;
  std::string started;
  std::string saved;
  RecordIdentity identity;
  std::string operatorName;
  std::vector<ReferenceInstrument> references;
  RecordAmbient ambient;
  std::vector<RecordTolerance> tolerances;
  std::vector<RecordPoint> points;
  std::vector<RecordAdjustment> adjustments;
};

// The file's text: pretty JSON with the SHA-256 of its canonical content.
std::string RecordToJson(const CalibrationRecord& record);

struct ReadRecord {
  CalibrationRecord record;
  bool intact = false;  // the SHA-256 matches the content
};
// Nothing when the text is no calibration record of a version this program reads.
std::optional<ReadRecord> RecordFromJson(const std::string& text);

// "pass" when every point of the phase passed, "fail" when one failed, "-" without points.
std::string PhaseVerdict(const CalibrationRecord& record, const std::string& phase);

// Calibration records/SERIAL below the report folder.
std::filesystem::path RecordFolder(const std::filesystem::path& reportFolder,
                                   const std::string& serial);

// The reference instruments list (references.json in the user's configuration folder).
inline constexpr char kReferencesFileName[] = "references.json";
inline constexpr char kReferencesFormat[] = "korvin-references";
std::vector<ReferenceInstrument> LoadReferences(const std::filesystem::path& configFolder);
bool SaveReferences(const std::filesystem::path& configFolder,
                    const std::vector<ReferenceInstrument>& references);
// True when `due` (yyyy-mm-dd) lies before `today` (yyyy-mm-dd); an empty date is never past.
bool PastDue(const std::string& due, const std::string& today);

}  // namespace korvin
