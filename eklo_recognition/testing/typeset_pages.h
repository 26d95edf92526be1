#pragma once
// Book pages typeset by outside Go typesetters from random diagrams: LaTeX's psgo, plain TeX's
// go.sty (Debian texlive-games, psgo with texlive-pstricks) and sgf2dg from an SGF record (through
// TeX, and as PostScript in its own stone faces: Courier-Bold or Helvetica, with ghostscript), each a
// one-board page as the typesetter prints it, given as the kinds of page a book editor meets: the
// PDF, page images at 300 and 150 dpi, a scan (grey paper, a turn of a few degrees, JPEG) and a
// phone photograph with the desk in view. The truth is the diagram typeset and its grid box.
#include "eklo_recognition/testing/foreign_pages.h"

#include "eklo_recognition/pdf_document.h"

#include <QRectF>

#include <QString>

#include <cstdint>
#include <optional>

namespace eklo::recognition::test_pages {

enum class Typesetter { Psgo, GoSty, Sgf2dg, Sgf2dgPostScript };
QString typesetter_name(Typesetter t);

enum class TypesetRoute { Pdf, Image300, Image150, Scan, Photograph };
QString typeset_route_name(TypesetRoute r);

// Nothing, with the reason in `why`, where the typesetter's programs are not installed or fail.
// The diagram is random for the seed (whole 9, 13 and 19 boards where the typesetter prints them,
// corners and sides of 19 x 19; numbers in a run of alternating colours, some over 100; marks on
// stones and empty points, letters on empty points). The photograph is 200 dpi of the page on a
// dark desk with a margin of desk round it.
std::optional<ForeignPage> typeset_page(Typesetter typesetter, uint32_t seed, TypesetRoute route, QString *why);

// The grid's outer lines of the one board of a typeset `page` showing `diagram`, points, and its
// steps across and down. Nothing where no board is found.
std::optional<QRectF> typeset_grid_box(Typesetter typesetter, const PdfPage &page, const ForeignDiagram &diagram,
                                       double *step_x, double *step_y);

// A page image (BGR) photographed on a dark desk: a margin of desk round it, the page turned a few
// degrees in mild perspective, light falling off, blur, noise and JPEG; `photo` is set to the
// transform from the page image to the photograph.
cv::Mat photographed_on_desk(const cv::Mat &page, cv::RNG &rng, cv::Matx33d &photo);

} // namespace eklo::recognition::test_pages
