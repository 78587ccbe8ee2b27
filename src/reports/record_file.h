#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvin {

// A calibration record as the certificate reads it: the JSON file a calibration check writes
// ("korvin-calibration-record", version 1), in plain structs. Members the certificate does not
// use are skipped; members it does not know are ignored.
struct RecordFile {
  struct Reference {
    std::string name;
    std::string model;
    std::string serial;
    std::string certificate;
    std::string calibrated;  // yyyy-mm-dd or empty
    std::string due;
    double uncertainty = 0;  // expanded, k = 2
    std::string uncertaintyUnit;
    std::string channel;
  };
  struct Point {
    std::string phase;  // "as-found" or "as-left"
    std::string channel;
    std::string unit;
    double reference = 0;
    double mean = 0;
    double sigma = 0;
    int n = 0;
    double error = 0;
    double tolerance = 0;
  };
  struct Value {
    std::string name;
    std::string unit;
    std::optional<double> before;
    std::optional<double> after;
  };
  struct Adjustment {
    std::string time;
    std::string dialog;
    std::vector<Value> values;
    bool undone = false;
  };

  int version = 0;
  std::string tool;
  std::string started;
  std::string saved;
  std::string serial;  // identity.serial
  std::string name;    // identity.name
  std::string operatorName;
  std::vector<Reference> references;
  std::string ambientTemperature;
  std::string ambientHumidity;
  std::string ambientPressure;
  std::vector<Point> points;
  std::vector<Adjustment> adjustments;
  // The stored digest, and whether it is the digest of the content as read (the record was not
  // changed after it was written).
  std::string sha256;
  bool sha256Matches = false;
};

inline constexpr char kRecordFormat[] = "korvin-calibration-record";
inline constexpr int kRecordVersion = 1;

struct RecordFileResult {
  std::optional<RecordFile> record;
  std::string error;  // why there is none
};

// Reads and checks a record file: JSON, the format name, a version this reader knows.
RecordFileResult LoadRecordFile(const std::filesystem::path& file);
RecordFileResult ParseRecordFile(std::string_view text);

// The text the record's digest is taken over: the object without its "sha256" member, members
// in ascending order of their names, no white space, numbers as the file writes them, strings
// in UTF-8 with only '"', '\', and control characters escaped. Nothing for text that is no
// JSON object.
std::optional<std::string> CanonicalRecordText(std::string_view text);

// One line for each calibration record in `folder` (a sensor's "Calibration records" folder)
// whose check started at or after `since` (ISO 8601 as the records hold it; empty: every one),
// oldest first: its file, start, operator, the as-found and as-left points within tolerance, the
// adjustments and whether its content is as written. For the service report.
std::vector<std::string> RecordSummaries(const std::filesystem::path& folder,
                                         const std::string& since);

}  // namespace korvin
