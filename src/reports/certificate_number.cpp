/*
 * Makes certificate numbers from a scheme by replacing its placeholders, and keeps the issued ones
 * in a register file in the certificate folder. Every lookup reads the register again.
 * NextCertificateNumber therefore sees the numbers that RegisterCertificateNumber added, and
 * RegisterCertificateNumber rewrites the whole file through a temporary one.
 */
#include "reports/certificate_number.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

namespace korvin {

namespace {

constexpr std::string_view kSerialToken = "{SERIAL}";
constexpr std::string_view kYearToken = "{YYYY}";
constexpr std::string_view kMonthToken = "{MM}";
constexpr std::string_view kDayToken = "{DD}";
constexpr std::string_view kCountToken = "{NN}";
constexpr int kLastCount = 99;
constexpr char kTemporarySuffix[] = ".part";

std::string Digits(int value, int width) {
  char text[16];
  // Zero-padded to width: Digits(7, 2) is "07".
  std::snprintf(text, sizeof text, "%0*d", width, value);
  return text;
}

void ReplaceAll(std::string& text, std::string_view token, std::string_view by) {
  // The search resumes after the inserted text, so a replacement holding the token is not replaced
  // again.
  for (size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + by.size())) {
    text.replace(at, token.size(), by);
  }
}

// The register's lines; a line break may be CR LF.
std::vector<std::string> ReadRegister(const std::filesystem::path& certificates) {
  std::vector<std::string> numbers;
  // A missing register reads as no lines.
  std::ifstream in(NumberRegister(certificates), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) numbers.push_back(line);
  }
  return numbers;
}

}  // namespace

std::string FormatCertificateNumber(std::string_view scheme, std::string_view serial,
                                    const CalendarDay& day, int nn) {
  std::string number(scheme.empty() ? std::string_view(kDefaultNumberScheme) : scheme);
  std::string plainSerial;
  for (char c : serial) {
    // Only blanks are dropped: "AB 123" becomes "AB123".
    if (c != ' ') plainSerial += c;
  }
  ReplaceAll(number, kSerialToken, plainSerial);
  ReplaceAll(number, kYearToken, Digits(day.year, 4));
  ReplaceAll(number, kMonthToken, Digits(day.month, 2));
  ReplaceAll(number, kDayToken, Digits(day.day, 2));
  ReplaceAll(number, kCountToken, Digits(nn, 2));
  return number;
}

bool CertificateNumberIssued(const std::filesystem::path& certificates, std::string_view number) {
  for (const std::string& issued : ReadRegister(certificates)) {
    if (issued == number) return true;
  }
  return false;
}

std::optional<std::string> NextCertificateNumber(const std::filesystem::path& certificates,
                                                 std::string_view scheme, std::string_view serial,
                                                 const CalendarDay& day) {
  const std::vector<std::string> issued = ReadRegister(certificates);
  const auto free = [&](const std::string& number) {
    return std::find(issued.begin(), issued.end(), number) == issued.end();
  };
  std::string counted(scheme.empty() ? std::string_view(kDefaultNumberScheme) : scheme);
  // Scheme "{SERIAL}" with serial "A12" gives "A12" while that is free, then "A12-01", "A12-02"
  // and on; nn 0 is unused since there is no {NN}.
  if (counted.find(kCountToken) == std::string::npos) {
    const std::string plain = FormatCertificateNumber(counted, serial, day, 0);
    if (free(plain)) return plain;
    counted += "-";
    counted += kCountToken;
  }
  for (int nn = 1; nn <= kLastCount; ++nn) {
    std::string number = FormatCertificateNumber(counted, serial, day, nn);
    if (free(number)) return number;
  }
  return std::nullopt;
}

bool RegisterCertificateNumber(const std::filesystem::path& certificates, std::string_view number) {
  const std::filesystem::path file = NumberRegister(certificates);
  std::filesystem::path temporary = file;
  temporary += kTemporarySuffix;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    // Old lines are written back with LF endings and blank lines left out, and the new number
    // comes last; duplicates are not checked here.
    for (const std::string& issued : ReadRegister(certificates)) out << issued << '\n';
    out << number << '\n';
    // Flushing before the check makes a failed write show up before the rename.
    out.flush();
    if (!out) {
      out.close();
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  // The register is replaced only by a complete file; on failure the temporary file is removed and
  // the register stays as it was.
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace korvin
