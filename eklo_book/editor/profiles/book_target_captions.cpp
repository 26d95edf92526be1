/*
 * Adapts an open PDF to the caption callback for loading targets: the returned lambda turns one
 * page's targets into frames and hands them, with that page, to the shared caption search.
 */
#include "eklo_book/editor/profiles/book_target_captions.h"

#include "eklo_book/editor/profiles/diagram_links.h"
#include "eklo_recognition/pdf_document.h"

namespace eklo::book::editor {

PdfCaptionReader pdf_caption_reader(std::shared_ptr<const recognition::PdfDocument> document) {
    if (!document) return {};
    // The shared pointer is captured by value, so the document stays open while a reader exists.
    return [document](int page_index, const QList<BookTarget> &targets, const QJsonObject &scope) {
        if (page_index < 0 || page_index >= document->page_count()) return diagram_profiles::CaptionMap();
        const recognition::PdfPage page = document->page(page_index);
        const caption_ocr::MuPdfCaptionPage captions(page);
        QList<caption_ocr::Frame> frames;
        for (const BookTarget &target : targets)
            frames << caption_ocr::Frame{target.position, target.box, target.link_id};
        return diagram_links::pdf_captions(captions, frames, scope);
    };
}

} // namespace eklo::book::editor
