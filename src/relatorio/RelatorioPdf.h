#pragma once
// The period report written as a PDF file.
#include <string>

#include "workflow/RelatorioPeriodo.h"

namespace nv {

// The report's rich text (HTML), as the PDF lays it out.
std::string HtmlDoRelatorio(const TRelatorioPeriodo& relatorio);

// Writes the report to `arquivo` (A4, landscape) through a temporary file renamed at the
// end, so that a failure never leaves half a report. Needs a QGuiApplication (the
// command line starts one on the offscreen platform). Raises ENvException for an empty
// report (nothing is written) and when the file cannot be written.
void GravarRelatorioPdf(const TRelatorioPeriodo& relatorio, const std::string& arquivo);

}  // namespace nv
