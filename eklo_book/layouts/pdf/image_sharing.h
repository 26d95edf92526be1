#pragma once
// Equal pictures drawn from one image object. The writer adds a new image object for every picture
// it draws, so a book that shows the same diagram many times would carry it as often; merging equal
// objects on save is not an option, as it also merges equal pages into one page object.
struct fz_context;
struct pdf_document;

namespace eklo::book::layouts::pdf {

// Every image XObject a page's resources name that equals one named before (the same dictionary,
// no references in it, and the same stored bytes) is named through that first object instead; the
// copies are left without a reference, for the save's garbage collection. core::RuntimeError on
// MuPDF's errors.
void share_equal_images(fz_context *ctx, pdf_document *doc);

} // namespace eklo::book::layouts::pdf
