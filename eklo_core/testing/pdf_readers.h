#pragma once
// The PDFs the suite writes judged by programs other than MuPDF: qpdf's structural check and
// poppler's text, font and page readers and ghostscript's interpreter (Debian packages qpdf,
// poppler-utils and ghostscript).
#include <QList>
#include <QString>

#include <gtest/gtest.h>

namespace eklo::testing {

// Passes when `qpdf --check` finds no error and no warning; else carries what qpdf said.
::testing::AssertionResult passes_qpdf_check(const QString &path, const QString &password = QString());

// Passes when ghostscript draws every page (to no device) without an error and without saying it
// repaired or ignored anything; else carries what ghostscript said.
::testing::AssertionResult passes_ghostscript(const QString &path);

// The file's text as poppler's pdftotext reads it (every page, or the one 1-based page), UTF-8.
// Empty when poppler cannot read the file (its complaint goes to the test's output).
QString poppler_text(const QString &path, int page = 0);

// pdfinfo's value of a field ("Pages", "Title", ...); empty when missing or unreadable.
QString poppler_info(const QString &path, const QString &field);

struct PdfFontRow {
    QString name; // as the file names it, a subset tag included
    QString type;
    bool embedded = false;
    bool subset = false;
};
// pdffonts' rows: every font the pages use.
QList<PdfFontRow> poppler_fonts(const QString &path);

struct PdfImageRow {
    int page = 0;   // 1-based
    int object = 0; // the image's object number: equal pictures drawn from one object share it
};
// pdfimages' rows: every image drawn on every page.
QList<PdfImageRow> poppler_images(const QString &path);

struct PdfWordInk {
    QString text;
    int dark_pixels = 0; // inside the word's box, as pdftoppm draws the page in grey at 150 dpi
};
// Each word pdftotext reads on the 1-based page with the ink poppler draws in its box: the glyphs of
// a word that prints blank (a font whose outlines a reader cannot find) leave none.
QList<PdfWordInk> poppler_word_ink(const QString &path, int page);

} // namespace eklo::testing
