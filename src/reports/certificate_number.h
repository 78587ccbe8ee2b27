#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "reports/certificate_texts.h"

namespace korvin {

// Certificate numbers. Each certificate gets a number of its own, made from a scheme with the
// placeholders {SERIAL} (the sensor's serial number without blanks), {YYYY}, {MM}, {DD} (the
// day of issue) and {NN} (two digits counting up from 01 among the numbers already issued in
// the certificate folder). The default scheme gives SERIAL-YYYYMMDD-NN; a scheme without {NN}
// gives its text while that is free, and gets "-NN" added once it has been issued.
inline constexpr char kDefaultNumberScheme[] = "{SERIAL}-{YYYY}{MM}{DD}-{NN}";
// The register of issued numbers in the certificate folder, one number a line.
inline constexpr char kNumberRegisterName[] = "certificate numbers.txt";

// The number the scheme gives for `nn` (1 ... 99); an empty scheme is the default one.
std::string FormatCertificateNumber(std::string_view scheme, std::string_view serial,
                                    const CalendarDay& day, int nn);

// True when `number` is in the register of `certificates` (the certificate folder).
bool CertificateNumberIssued(const std::filesystem::path& certificates, std::string_view number);

// The first number of the scheme that the register of `certificates` does not hold; nothing
// when all 99 are taken.
std::optional<std::string> NextCertificateNumber(const std::filesystem::path& certificates,
                                                 std::string_view scheme, std::string_view serial,
                                                 const CalendarDay& day);

// Adds `number` to the register (through a temporary file); false when it cannot be written.
bool RegisterCertificateNumber(const std::filesystem::path& certificates, std::string_view number);

inline std::filesystem::path NumberRegister(const std::filesystem::path& certificates) {
  return certificates / kNumberRegisterName;
}

}  // namespace korvin
