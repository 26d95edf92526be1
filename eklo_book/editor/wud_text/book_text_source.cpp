/*
 * Keeps a per-book text copy of a PDF on disk: one JSON record per page, the extracted text, a
 * working text that can be edited, and a manifest describing them. Extraction goes page by page
 * through _extract_page, saves each record at once, then joins the texts into extracted.txt and,
 * when there is none yet, working.txt. The manifest ties the folder to one PDF and says whether
 * extraction finished, which is what lets a stopped run resume and what ready() checks. Extraction
 * and re-extraction hold the folder lock and put replaced files into a backup folder. Later
 * readers get line records, cached pages or page texts from these files without reading the PDF
 * again.
 */
#include "eklo_book/editor/wud_text/book_text_source.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/database_selector.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/wud_text/text_repair.h"
#include "eklo_book/editor/wud_text/text_work_files.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <chrono>
#include <set>

namespace eklo::book::editor::wud_text {

namespace pts = pdf_text_structure;

namespace {

const auto &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.book.editor.wud_text.source"));
    return logger;
}

// A file that cannot be opened reads as empty text, the same as an empty file, so callers that
// must tell the two apart check for existence first.
QString read_text(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

// A missing file, broken JSON and JSON that is not an object all give an empty object. Callers
// take an empty result as "nothing stored", so a damaged page record is simply extracted again.
QJsonObject read_object(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void write_json(const QString &path, const QJsonObject &object) {
    write_source_file(path, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Boxes are stored as two corners, not as a corner with a size: a box at 10, 20 that is 100 wide
// and 30 high becomes [10, 20, 110, 50]. box_from_json relies on this order.
QJsonArray box_json(const QRectF &box) { return {box.left(), box.top(), box.right(), box.bottom()}; }

QRectF box_from_json(const QJsonValue &value) {
    const QJsonArray a = value.toArray();
    // Fewer than four numbers, or a value that is no array, gives a null rectangle rather than an
    // error.
    if (a.size() < 4) return {};
    return QRectF(QPointF(a[0].toDouble(), a[1].toDouble()), QPointF(a[2].toDouble(), a[3].toDouble()));
}

// Copies a file keeping its times; false when the source is missing.
bool copy_preserving(const QString &from, const QString &to) {
    if (!QFileInfo::exists(from)) return false;
    // QFile::copy refuses to overwrite, so an older target has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to)) throw core::OSError(QStringLiteral("Cannot copy %1 to %2").arg(from, to));
    QFile target(to);
    // The times can be set only on an open file. When the target cannot be opened, the copy still
    // counts as done and keeps its own times.
    if (target.open(QIODevice::ReadWrite)) {
        const QFileInfo source(from);
        target.setFileTime(source.lastModified(), QFileDevice::FileModificationTime);
        target.setFileTime(source.lastRead(), QFileDevice::FileAccessTime);
    }
    return true;
}

// Copies a file or folder into the folder `into`, then deletes it in place.
void move_into(const QString &path, const QString &into) {
    // Copying comes before deleting, and a failed copy throws, so the original stays in place in
    // that case. A path that does not exist is skipped, which lets extract() pass names that may
    // not have been created yet.
    const QFileInfo info(path);
    if (!info.exists()) return;
    const QString target = QDir(into).filePath(info.fileName());
    if (info.isDir()) {
        QDir().mkpath(target);
        const QDir dir(path);
        // Meant for a flat folder such as pages: the files directly inside are copied, then the
        // whole folder is deleted.
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot))
            copy_preserving(entry.absoluteFilePath(), QDir(target).filePath(entry.fileName()));
        QDir(path).removeRecursively();
        return;
    }
    copy_preserving(path, target);
    QFile::remove(path);
}

// Fallback used when the reader names no mode for a page. Both ranges include their ends: in book
// 34 page 59 still gets the tasks mode and page 60 the answers mode, while page 99 or any page of
// another book gets "auto".
QString book34_layout_mode(qint64 book_id, int page) {
    if (book_id == 34 && page >= 43 && page <= 59) return QStringLiteral("book34_tasks");
    if (book_id == 34 && page >= 60 && page <= 98) return QStringLiteral("book34_answers");
    return QStringLiteral("auto");
}

// Held while one extraction writes the book's folder; another window's attempt is refused.
class SourceLock {
public:
    // The comma expression creates the folder before the lock file's path is used, since a lock
    // file cannot be created in a folder that does not exist.
    explicit SourceLock(const QString &folder) : lock_((QDir().mkpath(folder), QDir(folder).filePath(".lock"))) {
        // Zero turns off expiry by age. With QLockFile's default of thirty seconds, a long
        // extraction could lose its lock to another window while still writing.
        lock_.setStaleLockTime(0);
        if (!lock_.tryLock(0)) throw core::RuntimeError(QStringLiteral("Whole-book extraction is already running."));
    }

private:
    QLockFile lock_;
};

QString local_iso_microseconds() {
    // The date and time come from whole milliseconds, but the fraction is taken from the
    // microsecond count itself and padded to six digits, so 1234 microseconds past the second is
    // written as .001234.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return QDateTime::fromMSecsSinceEpoch(micros / 1000).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")) +
           QStringLiteral("%1").arg(micros % 1000000, 6, 10, QLatin1Char('0'));
}

std::unique_ptr<PdfDictReader> open_document(const SourceReader &reader) {
    return std::make_unique<PdfDictReader>(reader.pdf_path, reader.password);
}

} // namespace

QString book_text_sources_root() {
    return QDir(core::user_data_dir(QString::fromLatin1(BOOKS_DATA_APP))).filePath(QStringLiteral("book_text_sources"));
}

// Splits a text into pages at lines holding just @ and a number, with trailing spaces allowed.
// "@12", "Hello", "@13" gives page 12 with "Hello" and page 13 with an empty text. A body line of
// that form would also start a page.
QMap<int, QString> parse(const QString &text) {
    static const QRegularExpression marker(QStringLiteral("^@(\\d+)\\s*$"));
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QMap<int, QString> pages;
    std::optional<int> current;
    QStringList lines;
    const auto close = [&] {
        // Lines before the first marker have no page to go to and are dropped here. Page texts are
        // trimmed, so blank lines around a marker carry no meaning.
        if (current) pages.insert(*current, lines.join(u'\n').trimmed());
        lines.clear();
    };
    for (const QString &line : normalized.split(u'\n')) {
        const auto m = marker.match(line);
        if (!m.hasMatch()) {
            lines << line;
            continue;
        }
        close();
        bool ok = false;
        const int page = m.captured(1).toInt(&ok);
        // A number too large for int ends in the same error as a repeated page. Throwing here
        // keeps a later copy of a page from silently replacing an earlier one.
        if (!ok || pages.contains(page))
            throw core::ValueError(QStringLiteral("Duplicate page in source: @%1").arg(m.captured(1)));
        current = page;
    }
    close();
    return pages;
}

// The padded fixed-width fields make the names sort by time; 1234 microseconds ends the name with
// _001234.
QString backup_stamp(const QDateTime &local_time, int microseconds) {
    return local_time.toString(QStringLiteral("yyyyMMdd_HHmmss_")) +
           QStringLiteral("%1").arg(microseconds, 6, 10, QLatin1Char('0'));
}

// QSaveFile writes to a temporary file and replaces the target in commit(), so a failed or
// interrupted write leaves the previous contents whole. Missing parent folders are created first.
void write_source_file(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

// ---- cached pages ----

CachedPage::CachedPage(QJsonObject item_, int index_, const ExtractionPage *fallback_)
    : item(std::move(item_)), index(index_), rect(box_from_json(item.value("rect"))), fallback(fallback_) {}

// "text" prefers the stored raw text under "plain" and takes the processed "text" when a record
// has no such key. "plain" is answered by the fallback page alone, and an unknown kind gives a
// null value.
QJsonValue CachedPage::get_text(const QString &kind) const {
    if (kind == QStringLiteral("dict")) return item.value("text_dict");
    if (kind == QStringLiteral("words")) return item.value("words");
    if (kind == QStringLiteral("text")) return item.contains("plain") ? item.value("plain") : item.value("text");
    if (fallback && kind == QStringLiteral("plain")) return fallback->plain_text();
    return {};
}

// The stored dictionary wins; the fallback page is asked only when the record holds none. A
// dictionary read back this way has spans without single characters, because page_dict_to_json
// does not store them.
std::optional<PdfPageDict> CachedPage::dict() const {
    if (!item.value("text_dict").isObject()) return fallback ? fallback->dict() : std::nullopt;
    return page_dict_from_json(item.value("text_dict").toObject());
}

QString CachedPage::plain_text() const { return get_text().toString(); }

// Records hold no image data, so without a fallback page the result is a null image, and
// pictures() is likewise empty.
QImage CachedPage::render(double scale, const QRectF &clip) const {
    return fallback ? fallback->render(scale, clip) : QImage();
}

QList<QRectF> CachedPage::pictures() const { return fallback ? fallback->pictures() : QList<QRectF>(); }

QJsonObject page_dict_to_json(const PdfPageDict &page) {
    QJsonArray blocks;
    for (const PdfTextBlock &block : page.blocks) {
        QJsonArray lines;
        for (const PdfTextLine &line : block.lines) {
            QJsonArray spans;
            for (const PdfTextSpan &span : line.spans)
                spans.append(QJsonObject{{"text", span.text},
                                         {"font", span.font},
                                         {"size", span.size},
                                         {"flags", span.flags},
                                         {"bbox", box_json(span.bbox)}});
            lines.append(QJsonObject{{"bbox", box_json(line.bbox)}, {"spans", spans}});
        }
        blocks.append(QJsonObject{{"type", 0}, {"bbox", box_json(block.bbox)}, {"lines", lines}});
    }
    return {{"width", page.width}, {"height", page.height}, {"blocks", blocks}};
}

PdfPageDict page_dict_from_json(const QJsonObject &object) {
    PdfPageDict page;
    page.width = object.value("width").toDouble();
    page.height = object.value("height").toDouble();
    for (const QJsonValue &b : object.value("blocks").toArray()) {
        const QJsonObject bo = b.toObject();
        // Only type 0 blocks, the kind page_dict_to_json writes, are read back. A block without a
        // type also counts as 0 and is kept.
        if (bo.value("type").toInt() != 0) continue;
        PdfTextBlock block;
        block.bbox = box_from_json(bo.value("bbox"));
        for (const QJsonValue &l : bo.value("lines").toArray()) {
            PdfTextLine line;
            line.bbox = box_from_json(l.toObject().value("bbox"));
            for (const QJsonValue &s : l.toObject().value("spans").toArray()) {
                const QJsonObject so = s.toObject();
                PdfTextSpan span;
                span.text = so.value("text").toString();
                span.font = so.value("font").toString();
                span.size = so.value("size").toDouble();
                span.flags = so.value("flags").toInt();
                span.bbox = box_from_json(so.value("bbox"));
                line.spans << span;
            }
            block.lines << line;
        }
        page.blocks << block;
    }
    return page;
}

// Each row is left, top, right, bottom, word, block index, line index, word number, with the
// number starting at 0 again on every line.
QJsonArray page_words(const PdfPageDict &page) {
    QJsonArray words;
    for (int b = 0; b < page.blocks.size(); ++b) {
        const auto &lines = page.blocks[b].lines;
        for (int l = 0; l < lines.size(); ++l) {
            int number = 0;
            QString word;
            QRectF box;
            // Emits the word gathered so far, if there is one, and clears it with its box. Calling
            // it twice in a row is harmless, so the loops below call it at each possible word end.
            const auto flush = [&] {
                if (!word.isEmpty())
                    words.append(QJsonArray{box.left(), box.top(), box.right(), box.bottom(), word, b, l, number++});
                word.clear();
                box = QRectF();
            };
            for (const PdfTextSpan &span : lines[l].spans) {
                if (span.chars.isEmpty()) {
                    // Spans read back without characters split by their text alone.
                    for (const QString &part :
                         span.text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                        // Emits a word still open from an earlier span before this one replaces
                        // it. Without characters there are no finer boxes, so a span "a b" gives
                        // two rows that share the box of the whole span.
                        flush();
                        word = part;
                        box = span.bbox;
                    }
                    flush();
                    continue;
                }
                for (const PdfTextChar &ch : span.chars) {
                    const QString text = QString::fromUcs4(&ch.code, 1);
                    if (text.trimmed().isEmpty()) {
                        flush();
                        continue;
                    }
                    // Nothing is flushed between spans with characters, so a word whose font
                    // changes midway stays one word: "Hel" and "lo" give "Hello" with the two
                    // boxes united.
                    word += text;
                    box = box.isNull() ? ch.bbox : box.united(ch.bbox);
                }
            }
            // A line end always closes the word; words are not joined across lines.
            flush();
        }
    }
    return words;
}

// ---- the source ----

BookTextSource::BookTextSource(QString root, qint64 book_id) : root_(std::move(root)), book_id_(book_id) {}

// All files of a book live under book_<id>: the texts, the manifest, pages/<number>.json, the lock
// and the backups.
QString BookTextSource::directory() const { return QDir(root_).filePath(QStringLiteral("book_%1").arg(book_id_)); }
QString BookTextSource::working_path() const { return QDir(directory()).filePath(QStringLiteral("working.txt")); }
QString BookTextSource::extracted_path() const { return QDir(directory()).filePath(QStringLiteral("extracted.txt")); }
QString BookTextSource::manifest_path() const { return QDir(directory()).filePath(QStringLiteral("manifest.json")); }
QString BookTextSource::page_path(int page) const {
    return QDir(directory()).filePath(QStringLiteral("pages/%1.json").arg(page));
}

// The canonical path resolves links and relative parts, so one PDF reached by two paths has one
// identity. It is empty for a file that does not exist, and then the cleaned absolute path stands
// in.
QString BookTextSource::pdf_identity(const QString &pdf_path) {
    const QFileInfo info(pdf_path);
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : resolved;
}

QJsonObject BookTextSource::metadata() const { return read_object(manifest_path()); }

void BookTextSource::write_manifest(const QJsonObject &manifest) const { write_json(manifest_path(), manifest); }

QJsonObject BookTextSource::read_page(int page) const { return read_object(page_path(page)); }

QMap<int, QString> BookTextSource::source_pages() const {
    if (!QFileInfo::exists(working_path())) return {};
    return parse(read_text(working_path()));
}

// Comparing absolute paths also works before the working text exists. The canonical comparison
// catches links to it, and needs the existence check because two missing files would both resolve
// to an empty path and look equal.
bool BookTextSource::is_source(const QString &path) const {
    if (path.isEmpty()) return false;
    return QFileInfo(path).absoluteFilePath() == QFileInfo(working_path()).absoluteFilePath() ||
           (QFileInfo::exists(path) &&
            QFileInfo(path).canonicalFilePath() == QFileInfo(working_path()).canonicalFilePath());
}

// Cuts the whole-book text down to the pages first..last, both included. Text of any other file is
// returned untouched, so callers need not know which kind they hold.
QString BookTextSource::select_text(const QString &path, const QString &text, int first, int last) const {
    if (!is_source(path)) return text;
    QMap<int, QString> pages = parse(text);
    for (auto it = pages.begin(); it != pages.end();) it = it.key() < first || it.key() > last ? pages.erase(it) : ++it;
    return format_pages(pages);
}

// Carries page texts into the working text. Pages it does not already contain are ignored rather
// than added, and the file is not rewritten when no entry matched.
void BookTextSource::update_working(const QList<std::pair<int, QString>> &entries) const {
    if (!QFileInfo::exists(working_path())) return;
    QMap<int, QString> pages = source_pages();
    bool changed = false;
    for (const auto &[page, text] : entries) {
        if (!pages.contains(page)) continue;
        pages[page] = text.trimmed();
        changed = true;
    }
    if (changed) write_source_file(working_path(), format_pages(pages).toUtf8());
}

// Pages without a stored record are skipped, so a partly extracted book gives the lines it has. A
// first page below 1 is raised to 1.
QList<pts::PdfLineRecord> BookTextSource::records(int first, int last) const {
    QList<pts::PdfLineRecord> out;
    for (int page = std::max(1, first); page <= last; ++page) {
        if (!QFileInfo::exists(page_path(page))) continue;
        for (const QJsonValue &record : read_page(page).value("records").toArray())
            out << pts::PdfLineRecord::from_json(record.toObject());
    }
    return out;
}

// Pages are numbered from 1 here, while the cached page gets an index from 0, so page 5 has index
// 4. The fallback must stay alive as long as the returned page, which forwards calls to it.
std::optional<CachedPage> BookTextSource::cached_page(int page, const ExtractionPage *fallback) const {
    if (!QFileInfo::exists(page_path(page))) return std::nullopt;
    QJsonObject item = read_page(page);
    if (!item.value("text_dict").isObject()) return std::nullopt;
    return CachedPage(std::move(item), page - 1, fallback);
}

// Answers true once per re-extraction of a page: the mark set by reextract_pages is removed and
// the manifest saved before returning, so the next call for that page gives false.
bool BookTextSource::take_fresh_page(int page) const {
    QJsonObject manifest = metadata();
    QJsonArray fresh = manifest.value("fresh_pages").toArray();
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        if (fresh[i].toInt() != page) continue;
        fresh.removeAt(i);
        manifest.insert("fresh_pages", fresh);
        write_manifest(manifest);
        return true;
    }
    return false;
}

QString BookTextSource::new_backup_folder() const {
    const QDir backups(QDir(directory()).filePath(QStringLiteral("backups")));
    QDir().mkpath(backups.path());
    const auto now = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // A stamp already taken moves on by a microsecond: a backup folder is never reused.
    for (qint64 tick = micros;; ++tick) {
        // Date and fraction both come from the moved tick, so stepping on from 999999 gives the
        // next second with 000000. mkdir fails on an existing folder, so a path is returned only
        // to the caller that created it.
        const QDateTime moment = QDateTime::fromMSecsSinceEpoch(tick / 1000);
        const QString path = backups.filePath(backup_stamp(moment, int(tick % 1000000)));
        if (!QFileInfo::exists(path) && QDir().mkdir(path)) return path;
    }
}

// Says whether the finished source belongs to this PDF path. Size and time of the file are not
// compared here; extract() does that and reports a difference as a warning.
bool BookTextSource::ready(const QString &pdf_path) const {
    const QJsonObject manifest = metadata();
    return manifest.value("complete").toBool() && QFileInfo::exists(working_path()) &&
           manifest.value("pdf").toString() == pdf_identity(pdf_path);
}

QJsonObject _extract_page(const SourceReader &reader, const PdfDictReader &document, int page,
                          const QMap<int, QList<QRectF>> &exclusions, qint64 book_id) {
    const MuPdfExtractionPage pdf_page(document, page - 1);
    QList<QRectF> masks = exclusions.value(page);
    // The refined masks replace the given ones from here on, so the text, the line records and the
    // saved boxes all describe the same excluded areas.
    if (reader.refine && !masks.isEmpty()) masks = reader.refine(pdf_page, masks);
    QString mode = reader.layout_mode ? reader.layout_mode(page) : QString();
    if (mode.isEmpty()) mode = book34_layout_mode(book_id, page);
    const QString formats = reader.page_number_formats.isEmpty() ? QStringLiteral("7") : reader.page_number_formats;
    // The encoding is repaired before the page number is stripped, so the number is looked for in
    // readable text.
    const QString text = strip_repeated_page_number(
        repair_pdf_text_encoding(extract_wud_page_text(pdf_page, masks, mode, reader.extraction)), page, formats);
    const std::optional<PdfPageDict> dict = pdf_page.dict();
    QJsonArray records;
    if (dict)
        for (const pts::PdfLineRecord &record : pts::pdf_records(*dict, page, masks, repair_pdf_text_encoding))
            records.append(record.to_json());
    QJsonArray boxes;
    for (const QRectF &mask : masks) boxes.append(box_json(mask));
    const QSizeF size = pdf_page.size();
    if (reader.page_read) reader.page_read(page);
    return {
        {"text", text},
        {"records", records},
        {"boxes", boxes},
        {"text_dict", dict ? page_dict_to_json(*dict)
                           : QJsonObject{{"width", size.width()}, {"height", size.height()}, {"blocks", QJsonArray()}}},
        {"plain", pdf_page.plain_text()},
        {"words", dict ? page_words(*dict) : QJsonArray()},
        {"rect", box_json(QRectF(QPointF(0, 0), size))}};
}

// Creates, resumes or reopens the source. A finished one is returned as it is, with a warning when
// the PDF has changed; an unfinished one continues from its stored pages; refresh moves everything
// to a backup and starts over.
ExtractionResult BookTextSource::extract(const SourceReader &reader, bool refresh, const SourceProgress &progress) {
    if (reader.pdf_path.trimmed().isEmpty()) throw core::ValueError(QStringLiteral("PDF path is empty."));
    const QString identity = pdf_identity(reader.pdf_path);
    const QFileInfo pdf_info(identity);
    const qint64 size = pdf_info.size();
    const double mtime = double(pdf_info.lastModified().toMSecsSinceEpoch()) / 1000.0;
    const SourceLock lock(directory());
    QJsonObject manifest = metadata();
    if (!manifest.isEmpty() && manifest.value("pdf").toString() != identity && !refresh)
        throw core::RuntimeError(QStringLiteral("This source belongs to another PDF. Use Re-extract Whole Book."));
    // The time is kept in seconds as a double, so a difference of up to a millisecond counts as
    // equal. A manifest without a size reads as -1 and counts as changed.
    const bool changed = !manifest.isEmpty() && (manifest.value("size").toInteger(-1) != size ||
                                                 qAbs(manifest.value("mtime").toDouble() - mtime) > 1e-3);
    const bool complete = manifest.value("complete").toBool() && QFileInfo::exists(working_path());
    // An unfinished source of a replaced file would join pages of two books: it starts again.
    if (changed && !complete && !refresh) {
        log().warning(QStringLiteral("[BOOK_TEXT_SOURCE] The PDF of book %1 changed during its extraction; "
                                     "the cached pages were moved to a backup")
                          .arg(book_id_));
        refresh = true;
    }
    if (refresh && QFileInfo::exists(directory())) {
        const QString backup = new_backup_folder();
        // The lock file and the backups folder are not in the list, so the lock stays held and
        // older backups stay where they are.
        for (const char *name : {"working.txt", "extracted.txt", "manifest.json", "pages"})
            move_into(QDir(directory()).filePath(QString::fromLatin1(name)), backup);
        manifest = {};
    } else if (complete) {
        ExtractionResult result{working_path(), {}};
        if (changed)
            result.warning = QStringLiteral("The PDF changed since this text source was extracted. Use Re-extract "
                                            "Whole Book to read it again.");
        return result;
    }

    const auto document = open_document(reader);
    const int count = document->page_count();
    manifest.insert("version", 1);
    manifest.insert("book_id", book_id_);
    manifest.insert("pdf", identity);
    manifest.insert("pages", count);
    manifest.insert("size", size);
    manifest.insert("mtime", mtime);
    // Saved as unfinished before the first page is read, together with the PDF's size and time. A
    // run that stops midway is thus recognised next time, and a PDF replaced in between is
    // noticed.
    manifest.insert("complete", false);
    write_manifest(manifest);

    const QMap<int, QList<QRectF>> exclusions = reader.frames && count > 0 ? reader.frames(1, count)
                                                                           : QMap<int, QList<QRectF>>();
    QMap<int, QString> texts;
    for (int page = 1; page <= count; ++page) {
        // Asked before each page with the number of pages done: for three pages 0, 1, 2, and a
        // final 3 after the loop. Stopping loses nothing, because the records of earlier pages are
        // already on disk.
        if (progress && !progress(page - 1, count))
            throw core::CancelledError(QStringLiteral("Extraction stopped. The next run will resume."));
        QJsonObject record = read_page(page);
        if (record.isEmpty()) {
            record = _extract_page(reader, *document, page, exclusions, book_id_);
            write_json(page_path(page), record);
        }
        texts.insert(page, record.value("text").toString());
    }
    write_source_file(extracted_path(), format_pages(texts).toUtf8());
    // An existing working text is left alone, so edits survive a resumed run. A new one starts
    // from the extracted texts with saved texts laid over them; with three pages, a saved page 2
    // is used and a saved page 5 ignored.
    if (!QFileInfo::exists(working_path())) {
        QMap<int, QString> working = texts;
        if (reader.saved_texts && count > 0) {
            const QMap<int, QString> saved = reader.saved_texts(1, count);
            for (auto it = saved.cbegin(); it != saved.cend(); ++it)
                if (working.contains(it.key())) working[it.key()] = it.value();
        }
        write_source_file(working_path(), format_pages(working).toUtf8());
    }
    // Set only after both text files are written. If something fails earlier, the next run walks
    // through the stored records again and rebuilds the joined text.
    manifest.insert("complete", true);
    manifest.insert("extracted_at", local_iso_microseconds());
    write_manifest(manifest);
    if (progress) progress(count, count);
    return {working_path(), {}};
}

// Reads chosen pages again in a finished source and replaces them in both text files, edits in the
// working text included. The earlier files are copied to the returned backup folder before
// anything is overwritten.
ReextractionResult BookTextSource::reextract_pages(const SourceReader &reader, const QList<int> &pages,
                                                   const SourceProgress &progress) {
    QJsonObject manifest = metadata();
    if (!manifest.value("complete").toBool() || !QFileInfo::exists(working_path()))
        throw core::RuntimeError(QStringLiteral("Extract the whole book first (Extract / Open Whole-Book Text)."));
    const SourceLock lock(directory());
    // The set sorts the pages and drops repeats, so 7, 3, 3 becomes 3, 7. The call for frames
    // below depends on this order, as it passes the first and last element as the range.
    const std::set<int> chosen(pages.cbegin(), pages.cend());
    const QString backup = new_backup_folder();
    QDir().mkpath(QDir(backup).filePath(QStringLiteral("pages")));
    copy_preserving(working_path(), QDir(backup).filePath(QStringLiteral("working.txt")));
    copy_preserving(extracted_path(), QDir(backup).filePath(QStringLiteral("extracted.txt")));
    for (const int page : chosen)
        copy_preserving(page_path(page), QDir(backup).filePath(QStringLiteral("pages/%1.json").arg(page)));

    const auto document = open_document(reader);
    const int count = document->page_count();
    QList<int> inside;
    for (const int page : chosen)
        if (page >= 1 && page <= count) inside << page;
    if (inside.isEmpty()) throw core::ValueError(QStringLiteral("No pages of this PDF were selected."));

    const QMap<int, QList<QRectF>> exclusions = reader.frames ? reader.frames(inside.front(), inside.back())
                                                              : QMap<int, QList<QRectF>>();
    QMap<int, QString> texts;
    for (int i = 0; i < inside.size(); ++i) {
        // The callback's answer is not used here, unlike in extract(), so it cannot stop the run.
        if (progress) progress(i, int(inside.size()));
        const QJsonObject record = _extract_page(reader, *document, inside[i], exclusions, book_id_);
        write_json(page_path(inside[i]), record);
        texts.insert(inside[i], record.value("text").toString());
    }
    for (const QString &path : {extracted_path(), working_path()}) {
        // The other pages are parsed and written back with their text kept, so only the entries in
        // texts change. This happens after the last page is read, so an extraction error leaves
        // both text files as they were.
        QMap<int, QString> file = QFileInfo::exists(path) ? parse(read_text(path)) : QMap<int, QString>();
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) file.insert(it.key(), it.value());
        write_source_file(path, format_pages(file).toUtf8());
    }
    std::set<int> fresh(inside.cbegin(), inside.cend());
    // Marks not yet taken by take_fresh_page are kept: with 2 still waiting and 3 and 7 read now,
    // the list becomes 2, 3, 7 without repeats.
    for (const QJsonValue &page : manifest.value("fresh_pages").toArray()) fresh.insert(page.toInt());
    QJsonArray fresh_json;
    for (const int page : fresh) fresh_json.append(page);
    manifest.insert("fresh_pages", fresh_json);
    write_manifest(manifest);
    if (progress) progress(int(inside.size()), int(inside.size()));
    return {inside, backup};
}

// Reads the stored Russian page texts for first..last, both included, from whichever database the
// connection and config select.
QMap<int, QString> saved_texts(const ConnectionPtr &connection, const std::optional<DatabaseConfig> &config,
                               qint64 book_id, int first, int last) {
    const QString column = page_text_column(connection, config ? _viewer_pg_schema(config) : QString());
    Cursor cursor(connection);
    const QString ph = _dgr_placeholder(config);
    // The placeholder appears four times, so the values must follow the order book, language,
    // first, last. One arg() call fills in all the parts, so a percent sign inside a filled-in
    // part is not expanded again.
    cursor.execute(QStringLiteral("SELECT bp.page_number, pt.%1 FROM %2 bp JOIN %3 pt ON pt.page_id = bp.page_id "
                                  "WHERE bp.book_id = %4 AND pt.language = %4 AND bp.page_number BETWEEN %4 AND %4 "
                                  "ORDER BY bp.page_number")
                       .arg(column, _dgr_table_name(config, QStringLiteral("book_pages")),
                            _dgr_table_name(config, QStringLiteral("page_translations")), ph),
                   {book_id, QStringLiteral("ru"), first, last});
    QMap<int, QString> out;
    for (const Row &row : cursor.fetchall()) {
        const QString text = row[1].toString();
        // Blank texts are left out, so a caller laying the result over extracted pages keeps the
        // extracted text there. Other texts are returned untrimmed.
        if (!text.trimmed().isEmpty()) out.insert(row[0].toInt(), text);
    }
    return out;
}

} // namespace eklo::book::editor::wud_text
