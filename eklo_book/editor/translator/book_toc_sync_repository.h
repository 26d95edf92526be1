#pragma once
// The contents page-text update's road into the bookshelf: the snapshot of a book's contents and
// contents pages in one language, and the regenerated texts written only when a fresh read under
// the write locks still shows that snapshot. The backup file written before every write.
#include "eklo_book/editor/translator/translator_repository.h"
#include "eklo_book/editor/wud_text/book_toc_sync.h"

namespace eklo::book::translator {

class BookTocSyncRepository : public TranslationRepository {
public:
    explicit BookTocSyncRepository(TranslationViewer viewer) : TranslationRepository(std::move(viewer)) {}

    // Entries in the order page, level, id; pages in page-number order. ValueError "Select printed
    // contents pages first.", "Some selected contents pages are missing from Book_Pages.", "Assign
    // a start page to every TOC entry before generating contents."
    wud_text::ContentsSnapshot snapshot(const QString &language, const QList<int> &page_numbers);

    // All changes written in one transaction, or none. ValueError "Preview changed. Generate a fresh
    // preview." when the snapshot no longer generates `changes`; "TOC or page text changed since
    // preview. Reopen the task; nothing was saved." when the stored data differ from `snapshot`;
    // "Page translation changed; nothing was saved." when a text row is missing or doubled.
    void apply(const QString &language, const wud_text::ContentsSnapshot &snapshot,
               const QList<wud_text::ContentsChange> &changes);
};

// The backup "book{id}_contents_backup_{32 hex digits}.json" in `folder` (created when missing):
// book_id, language, database, snapshot, changes in this order; the file's path. Never replaces a
// file.
QString write_contents_backup(const QString &folder, qint64 book_id, const QString &language, const QString &database,
                              const wud_text::ContentsSnapshot &snapshot,
                              const QList<wud_text::ContentsChange> &changes);

} // namespace eklo::book::translator
