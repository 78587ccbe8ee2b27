#pragma once

#include <string>

#include "forms/form.h"
#include "reports/certificate_drawing.h"
#include "reports/certificate_texts.h"
#include "reports/record_file.h"

namespace korvin {

// The pages "Results before and after adjustment" that follow the certificate's first page when
// a calibration record is attached: per channel the as-found and as-left points with their
// uncertainty budget and verdict, a vector plot of the errors with the tolerance band, the
// adjustments, the reference instruments (traceability), the ambient conditions and the
// operator, the record's SHA-256 and the tool versions, and the two closing sentences. What
// does not fit on one page goes on to the next.
class RecordPages {
 public:
  // `form` is the certificate's (its number, day of issue, instrument and serial number,
  // decision rule); `tool` the program and version writing the certificate.
  RecordPages(const Form& form, const RecordFile& record, std::string tool);
  ~RecordPages();
  RecordPages(const RecordPages&) = delete;
  RecordPages& operator=(const RecordPages&) = delete;

  int pageCount() const;
  // Adds the pages to `doc`, numbered from `firstPage` of `pages`; false once libharu reported
  // an error.
  bool Draw(PdfDocument& doc, CertificateFonts& fonts, int firstPage, int pages) const;

 private:
  struct Layout;
  std::unique_ptr<Layout> layout_;
};

}  // namespace korvin
