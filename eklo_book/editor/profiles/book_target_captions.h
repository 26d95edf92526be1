#pragma once
// The printed-caption reader that load_book_targets takes, over an open PDF of the recognition
// package: each page's captions under its frames (text layer, then caption OCR).
#include "eklo_book/editor/dgr/planning/book_targets.h"

#include <memory>

namespace eklo::recognition {
class PdfDocument;
}

namespace eklo::book::editor {

using PdfCaptionReader = decltype(TargetsSource::pdf_captions);

// An empty reader when there is no document; a page index outside it gives no captions.
PdfCaptionReader pdf_caption_reader(std::shared_ptr<const recognition::PdfDocument> document);

} // namespace eklo::book::editor
