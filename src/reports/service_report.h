#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace korvin {

inline constexpr char kServiceReportFolder[] = "Service report";

// One write of this connection as the service log has it.
struct ServiceReportChange {
  std::string time;
  std::string procedure;
  std::string command;
  std::string before;
  std::string after;
  std::string result;
};

// Everything a service report shows, as texts. Rows are (label, value).
struct ServiceReportInput {
  std::string reportNumber;
  std::string date;
  std::string technician;
  std::vector<std::pair<std::string, std::string>> identity;
  struct Section {
    std::string title;
    std::vector<std::pair<std::string, std::string>> rows;
  };
  std::vector<Section> settings;
  std::vector<ServiceReportChange> changes;
  std::string changesTitle = "Changes of this connection";
  // The calibration record of this connection, line by line; empty when there is none.
  std::vector<std::string> calibration;
};

// Writes the report as a text PDF on A4 pages (fonts embedded, text selectable) through a
// temporary file and a rename. False with `error` set when it could not be written.
bool WriteServiceReportPdf(const ServiceReportInput& input, const std::filesystem::path& file,
                           std::string& error);

}  // namespace korvin
