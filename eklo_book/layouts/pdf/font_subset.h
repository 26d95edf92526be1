#pragma once
// Font files as the PDF writers embed them: one face out of a collection, and subsets that keep only
// the glyphs a document shows.
#include <QByteArray>
#include <QString>

#include <set>

struct fz_context;
struct pdf_document;

namespace eklo::book::layouts::pdf {

// The font file's face `index` as a font of its own: a collection (.ttc) gives its one face, a single
// font comes back as it is. core::OSError when the file cannot be read, core::ValueError when it
// holds no such face.
QByteArray single_face_font_file(const QString &path, int index = 0);
QByteArray single_face_font(const QByteArray &bytes, int index = 0);

// The font with the outlines of `glyphs` only (and .notdef); glyph numbers stay as they were, so text
// already set keeps pointing at the same glyphs. Hinting and layout tables are left out: a PDF places
// every glyph itself. core::ValueError when the font cannot be subset.
QByteArray subset_font(const QByteArray &bytes, const std::set<unsigned> &glyphs);

// Every embedded TrueType, bare CFF or OpenType (CFF outlines) font of the document replaced by the
// subset its pages show (their text, Form XObjects included; an OpenType font of CID-keyed CFF
// outlines by its bare CFF subset), named with a subset tag, its widths and its ToUnicode map listed
// for the kept glyphs only. core::RuntimeError on MuPDF's errors.
void subset_embedded_fonts(fz_context *ctx, pdf_document *doc);

// The whole (not subset) fonts that Form XObjects drawn over page `page` brought into the document
// made one with the document's own subsets: a font whose subset the document already holds is merged
// into it (the subset made anew of the glyphs it kept and those the page's overlays show, the
// overlays' resources pointed at it), any other is subset to the glyphs the page shows. Glyphs only
// replaced overlays showed stay in the subset. A redraw of a page then adds no font object.
// core::RuntimeError on MuPDF's errors.
void reuse_document_fonts(fz_context *ctx, pdf_document *doc, int page);

} // namespace eklo::book::layouts::pdf
