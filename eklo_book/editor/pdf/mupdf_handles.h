#pragma once
// MuPDF's handles behind a MuPdfDocument, for the files of this folder that call MuPDF directly.
// Documents whose pages are copied into one another share one context.
#include "eklo_book/editor/pdf/pdf_document.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <memory>

namespace eklo::book {

struct MuPdfDocument::Handles {
    std::shared_ptr<fz_context> context; // dropped with the last document that uses it
    fz_context *ctx = nullptr;
    fz_document *doc = nullptr;
    ~Handles();
    static std::shared_ptr<fz_context> new_context();
};

// The caught MuPDF error as RenderOutOfMemory (out of memory) or RuntimeError (its message, else `what`).
[[noreturn]] void raise_caught(fz_context *ctx, const char *what);

} // namespace eklo::book
