/*
 * Builds split, reordered, merged and edited PDFs and puts the results on disk. Functions that
 * take documents work in memory, while those that take paths check the output name, get their
 * sources from the given opener, build the result and save it. A null document from the opener
 * makes them return false with the output untouched; other failures are thrown. Saving writes a
 * temporary file in the output's folder and moves it over the output only when complete, so a
 * failed write leaves an existing output as it was.
 */
#include "eklo_book/pdf_viewer/page_operations.h"

#include "eklo_book/pdf_viewer/page_orders.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <utility>
#include <vector>

namespace eklo::book::pdf_viewer {

namespace {

// A unique empty file beside `path` whose name starts with `stem`; its name.
QString unique_file_beside(const QString &path, const QString &stem,
                           const QString &extension = QStringLiteral(".pdf")) {
    const QFileInfo info(QFileInfo(path).absoluteFilePath());
    QTemporaryFile file(info.absoluteDir().filePath(stem + QStringLiteral("XXXXXX") + extension));
    // QTemporaryFile would otherwise delete the file when this function returns. It has to stay to
    // hold the unique name, and removing it becomes the caller's task.
    file.setAutoRemove(false);
    if (!file.open())
        throw core::OSError(QStringLiteral("Cannot create a temporary file beside ") + info.filePath() +
                            QStringLiteral(": ") + file.errorString());
    return file.fileName();
}

// Removes the file when the scope ends, whatever happened.
struct RemovedAtEnd {
    // An empty path disarms the removal; it is cleared once the file has been handed on or
    // renamed.
    QString path;
    ~RemovedAtEnd() {
        if (!path.isEmpty()) QFile::remove(path);
    }
};

} // namespace

// Has no way to ask for a password, so a protected file is an error here instead of a null
// document.
PdfOpener plain_pdf_opener() {
    return [](const QString &path, const MuPdfDocument *sharing) {
        std::unique_ptr<MuPdfDocument> doc = MuPdfDocument::open(path, sharing);
        if (doc->needs_password())
            throw core::RuntimeError(QStringLiteral("The PDF needs a password: ") + QFileInfo(path).fileName());
        return doc;
    };
}

QString save_pdf_doc_beside(MuPdfDocument &document, const QString &output_path) {
    return write_beside(output_path, [&](const QString &temporary) { document.save_full(temporary); });
}

// Returns the name of a finished temporary file, which the caller must rename or remove. For
// "book.v1.pdf" the name begins with ".book.v1_saving_" and ends in ".pdf". If `write` throws, the
// temporary file is removed on the way out.
QString write_beside(const QString &output_path, const std::function<void(const QString &temporary)> &write) {
    const QFileInfo output(QFileInfo(output_path).absoluteFilePath());
    // An output without a suffix passes an empty extension explicitly, since the helper's default
    // would add ".pdf".
    const QString extension = output.suffix().isEmpty() ? QString() : QStringLiteral(".") + output.suffix();
    RemovedAtEnd temp{unique_file_beside(
        output.filePath(), QStringLiteral(".") + output.completeBaseName() + QStringLiteral("_saving_"), extension)};
    write(temp.path);
    // The output gets the permissions of the file it replaces, or the usual ones of a new file (set
    // after the save: MuPDF writes the file anew).
    QFile::setPermissions(temp.path, output.exists()
                                         ? QFile::permissions(output.filePath())
                                         : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // Returns the name and empties temp.path in one step, so the destructor leaves the file in
    // place.
    return std::exchange(temp.path, QString());
}

void _save_pdf_doc_as(MuPdfDocument &document, const QString &output_path) {
    write_file_in_place(output_path, [&](const QString &temporary) { document.save_full(temporary); });
}

void write_file_in_place(const QString &output_path, const std::function<void(const QString &temporary)> &write) {
    // Takes over the finished file at once: if the replacement below throws, the temporary file is
    // still removed.
    RemovedAtEnd temp{write_beside(output_path, write)};
    core::replace_file(temp.path, QFileInfo(output_path).absoluteFilePath(), 1, 0.0);
    temp.path.clear();
}

// Each page becomes two of full height, cut at the middle of its width: a page from 0 to 800 gives
// 0 to 400 and 400 to 800. A source of n pages yields 2n.
std::unique_ptr<MuPdfDocument> split_vertical_spreads(const MuPdfDocument &source, bool right_first) {
    std::unique_ptr<MuPdfDocument> result = MuPdfDocument::create(&source);
    MuPdfPageCopier copier(*result);
    const int n = source.page_count();
    for (int i = 0; i < n; ++i) {
        const QRectF rect = source.page_rect(i);
        const double mid = (rect.left() + rect.right()) / 2;
        const QRectF left(QPointF(rect.left(), rect.top()), QPointF(mid, rect.bottom()));
        const QRectF right(QPointF(mid, rect.top()), QPointF(rect.right(), rect.bottom()));
        copier.add_clipped_page(source, i, right_first ? right : left);
        copier.add_clipped_page(source, i, right_first ? left : right);
    }
    return result;
}

std::unique_ptr<MuPdfDocument> reordered_document(const MuPdfDocument &source, const QList<int> &order) {
    // Each page must occur exactly once, so a reorder can neither lose nor repeat a page.
    if (!is_page_permutation(order, source.page_count()))
        throw core::ValueError(QStringLiteral("Internal page order is invalid."));
    std::unique_ptr<MuPdfDocument> result = MuPdfDocument::create(&source);
    MuPdfPageCopier copier(*result);
    for (const int index : order) copier.copy_page(source, index);
    return result;
}

// The sources are borrowed, and must stay open while their pages are being copied.
std::unique_ptr<MuPdfDocument> merged_document(const QList<const MuPdfDocument *> &sources) {
    if (sources.isEmpty()) throw core::ValueError(QStringLiteral("No PDF files to merge."));
    std::unique_ptr<MuPdfDocument> result = MuPdfDocument::create(sources.front());
    MuPdfPageCopier copier(*result);
    for (const MuPdfDocument *source : sources) {
        const int n = source->page_count();
        for (int i = 0; i < n; ++i) copier.copy_page(*source, i);
    }
    return result;
}

void insert_document_pages(MuPdfDocument &base, const MuPdfDocument &other, int position) {
    const int n = base.page_count();
    // Positions count from 1, and n + 1 means after the last page.
    if (position < 1 || position > n + 1)
        throw core::ValueError(QStringLiteral("Page %1 is outside 1-%2").arg(position).arg(n + 1));
    MuPdfPageCopier copier(base);
    const int count = other.page_count();
    // The target index advances with i to keep the order: three pages inserted at position 2 land
    // at indexes 1, 2 and 3. A fixed index would reverse them.
    for (int i = 0; i < count; ++i) copier.copy_page(other, i, position - 1 + i);
}

void delete_document_pages(MuPdfDocument &document, const std::set<int> &pages) {
    const int n = document.page_count();
    // The set holds no duplicates, so its size is the number of pages to go. A document with no
    // pages is refused too, even for an empty set.
    if (int(pages.size()) >= n) throw core::ValueError(QStringLiteral("Cannot delete all pages."));
    // Every number is checked before the first deletion, so a bad one leaves the document
    // unchanged.
    for (auto page = pages.rbegin(); page != pages.rend(); ++page) {
        if (*page < 1 || *page > n) throw core::ValueError(QStringLiteral("Page %1 is outside 1-%2").arg(*page).arg(n));
    }
    // Deletes from the highest page down, because a deletion renumbers the pages after it. Going
    // upwards with 2 and 4, the second step would remove the original page 5.
    for (auto page = pages.rbegin(); page != pages.rend(); ++page) document.delete_page(*page - 1);
}

QSizeF blank_page_size(const MuPdfDocument &document, int position) {
    const int n = document.page_count();
    if (n == 0) return QSizeF(595, 842);
    // Takes the size of the page now at that position. Appending uses the last page: with 3 pages,
    // position 4 is clamped to 3, which is index 2.
    return document.page_rect(std::clamp(position, 1, n) - 1).size();
}

void insert_blank_page(MuPdfDocument &document, int position) {
    const int n = document.page_count();
    if (position < 1 || position > n + 1)
        throw core::ValueError(QStringLiteral("Page %1 is outside 1-%2").arg(position).arg(n + 1));
    document.insert_blank_page(position - 1, blank_page_size(document, position));
}

bool split_vertical_pdf(const QString &source, const QString &output, bool right_first, const PdfOpener &open) {
    // Checked before opening, so no password is asked for when the output name is going to be
    // refused.
    _ensure_new_output_path(output, {source});
    std::unique_ptr<MuPdfDocument> doc = open(source, nullptr);
    if (!doc) return false;
    std::unique_ptr<MuPdfDocument> result = split_vertical_spreads(*doc, right_first);
    _save_pdf_doc_as(*result, output);
    return true;
}

bool sort_booklet_pdf(const QString &source, const QString &output, const QString &layout, const PdfOpener &open) {
    _ensure_new_output_path(output, {source});
    std::unique_ptr<MuPdfDocument> doc = open(source, nullptr);
    if (!doc) return false;
    // The order can be computed only now, as it depends on the page count of the opened document.
    std::unique_ptr<MuPdfDocument> result = reordered_document(*doc, booklet_page_order(doc->page_count(), layout));
    _save_pdf_doc_as(*result, output);
    return true;
}

bool split_and_sort_booklet_pdf(const QString &source, const QString &output, bool right_first, const QString &layout,
                                const PdfOpener &open) {
    // The two steps below compare their outputs with their own inputs, which involve the
    // intermediate file, so the real output is checked against the real source here.
    _ensure_new_output_path(output, {source});
    // Holds the split pages between the two steps and is removed on every way out, including a
    // cancelled opening.
    const RemovedAtEnd split{unique_file_beside(output, QStringLiteral(".") + QFileInfo(output).completeBaseName() +
                                                            QStringLiteral("_split_"))};
    if (!split_vertical_pdf(source, split.path, right_first, open)) return false;
    // The split file is ours and unprotected: no password to ask.
    return sort_booklet_pdf(split.path, output, layout, plain_pdf_opener());
}

bool save_reordered_pdf(const QString &source, const QString &output, const QList<int> &order, const PdfOpener &open) {
    _ensure_new_output_path(output, {source});
    std::unique_ptr<MuPdfDocument> doc = open(source, nullptr);
    if (!doc) return false;
    // An order that does not fit the document throws here, before anything is written.
    std::unique_ptr<MuPdfDocument> result = reordered_document(*doc, order);
    _save_pdf_doc_as(*result, output);
    return true;
}

bool merge_pdf_files(const QStringList &sources, const QString &output, const PdfOpener &open, OutputCheck check) {
    if (check == OutputCheck::BeforeOpening) _ensure_new_output_path(output, sources);
    std::vector<std::unique_ptr<MuPdfDocument>> docs;
    // Closed in reverse order of opening, after the merged document.
    struct ReverseClose {
        std::vector<std::unique_ptr<MuPdfDocument>> &docs;
        ~ReverseClose() {
            while (!docs.empty()) docs.pop_back();
        }
    } close_sources{docs};
    QList<const MuPdfDocument *> opened;
    for (const QString &path : sources) {
        // Every later document is opened with the first as its `sharing` argument, and the reverse
        // closing keeps that first one open longest.
        std::unique_ptr<MuPdfDocument> doc = open(path, docs.empty() ? nullptr : docs.front().get());
        if (!doc) return false;
        // The raw pointer stays valid after the move below, which transfers ownership without
        // moving the document itself.
        opened.append(doc.get());
        docs.push_back(std::move(doc));
    }
    // With this choice, opening problems and cancelled prompts come to light before a refused
    // output name.
    if (check == OutputCheck::AfterOpening) _ensure_new_output_path(output, sources);
    std::unique_ptr<MuPdfDocument> result = merged_document(opened);
    _save_pdf_doc_as(*result, output);
    return true;
}

} // namespace eklo::book::pdf_viewer
