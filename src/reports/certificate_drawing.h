#pragma once

#include <hpdf.h>

#include <filesystem>
#include <string_view>
#include <utility>

#include "reports/pdf_document.h"

namespace korvin {

// Drawing the certificate's pages with libharu: the fonts of a document and a writer of texts.

// The fonts of one document. The CJK font is loaded (and embedded: the glyphs used) once, when
// the first text needs it; a certificate without such a text carries no CJK font. Without the
// font file, or with one libharu cannot take, such texts fall back to the viewer's SimSun in
// GBK.
class CertificateFonts {
 public:
  CertificateFonts(PdfDocument& doc, std::filesystem::path cjkFontFile);

  // The simplified Chinese fonts and encodings of libharu, registered once per document.
  void UseCnsOnce(PdfDocument& doc);
  HPDF_Font Helvetica();
  // The CJK font and whether it takes UTF-8 (the embedded font) or GBK (the fallback).
  std::pair<HPDF_Font, bool> Cjk();

 private:
  void LoadCjk();

  PdfDocument& doc_;
  std::filesystem::path cjkFontFile_;
  HPDF_Font helvetica_ = nullptr;
  HPDF_Font cjk_ = nullptr;
  bool cjkLoaded_ = false;
  bool cjkUtf8_ = false;
  bool cnsUsed_ = false;
};

// Writes the texts of one page between BeginText and EndText, placed with MoveTextPos (which
// moves relative to the start of the current line). Texts are UTF-8: what code page 1252 holds
// goes out in Helvetica with WinAnsiEncoding, anything else in the CJK font.
class TextWriter {
 public:
  TextWriter(PdfDocument& doc, HPDF_Page page, CertificateFonts& fonts);
  ~TextWriter();
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  void MoveTo(float x, float y);
  // x and y: the start of the text on its baseline, in points from the lower left corner.
  void Show(float x, float y, float size, std::string_view utf8);
  // The width of a text in points (the CJK characters taken as one em each).
  float Width(std::string_view utf8, float size);
  // The drawn ± sign: a "+" raised by one point over two "-" lowered by two points, about 12
  // points, narrowed so that it ends before the text 5 points to its right.
  void ShowPlusMinus(float x, float y);

 private:
  HPDF_Page page_;
  CertificateFonts& fonts_;
  float lineX_ = 0;
  float lineY_ = 0;
};

}  // namespace korvin
