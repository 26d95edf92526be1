#pragma once
// A PDF written page by page with MuPDF, drawn through the board canvas (points, origin at the top
// left). The file grows under a unique temporary name beside the target and replaces it only when
// complete, so a failed render leaves no file and an older PDF untouched.
#include "eklo_shared/render/board_canvas.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

namespace eklo::book::layouts::pdf {

class PdfBookWriter {
public:
    // `board_font_file`: the TrueType file text is set in (embedded once); empty: Helvetica Bold.
    // core::OSError when the target's folder cannot be written.
    PdfBookWriter(const QString &target, const QString &board_font_file);
    ~PdfBookWriter(); // without close: the temporary file is removed
    PdfBookWriter(const PdfBookWriter &) = delete;
    PdfBookWriter &operator=(const PdfBookWriter &) = delete;

    // Plain text set from the top left of the box, lines broken at blanks to fit its width; lines
    // that do not fit below are left out. The font is embedded as "eklo-bold" or "eklo-regular";
    // `font_file` empty: the built-in Helvetica of that weight.
    // `font_name`: the name the embedded file is loaded under (its first use names it) and the key of
    // its Font resource on every page (the built-in Helvetica too, when named).
    void text_box(const QRectF &box, const QString &text, double size, bool bold, const QString &font_file,
                  const QColor &color = Qt::black, const QString &font_name = {});
    // Whether text_box would set every line of the text inside the box (no line below it, none wider).
    bool text_fits(const QRectF &box, const QString &text, double size, bool bold, const QString &font_file,
                   const QString &font_name = {});

    // The largest share of `size` (at most 1) at which text_box sets the whole text inside the box,
    // found to about 1/4000 from 0.05 up; 0 when the text does not fit even at 0.05 of its size.
    double fitting_scale(const QRectF &box, const QString &text, double size, bool bold, const QString &font_file,
                         const QString &font_name = {});

    // An encoded picture (PNG, JPEG, ...) fitted into the box keeping its proportions, centred. Its
    // samples are handed to MuPDF deflated, so a book of thousands of pictures is not held raw until
    // the save. core::ValueError when the bytes hold no picture.
    void picture_box(const QRectF &box, const QByteArray &encoded);

    // A font face the HTML boxes may name in their stylesheet.
    struct FontFace {
        QString family;
        bool bold = false;
        bool italic = false;
        QString file;
    };
    // HTML laid out into the box by MuPDF's story layout with the stylesheet; the faces become
    // @font-face rules over font files read once per writer. Text that does not fit is left out.
    void html_box(const QRectF &box, const QString &html, const QString &css, const std::vector<FontFace> &faces);

    // The canvas of a new page, valid until end_page.
    shared::BoardCanvas &begin_page(const QSizeF &size_points);
    void end_page();
    // The document information written on close.
    void set_info(const QString &title, const QString &author, const QString &subject, const QString &creator);
    // Whether close() replaces each embedded font by the subset the pages show (the default). Pages
    // made to be drawn over another document keep their fonts whole, so that document can merge them
    // into its own subsets (reuse_document_fonts).
    void set_subset_fonts(bool subset);
    // Saves (garbage collected, deflated) and puts the file in place; core::RuntimeError on failure.
    void close();

    struct State;

private:
    std::unique_ptr<State> state_;
};

} // namespace eklo::book::layouts::pdf
