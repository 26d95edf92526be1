/*
 * Links DGR files to slots of a book by their names and writes them out as SGF, either as prepared
 * files with a links file, or straight into the book's rows. In both flows a name gives lesson,
 * kind, number and variant, and the targets read from the page texts by book_slots give the page
 * and position. Preparation only reads the database and closes it before converting, and passes
 * over files that fail to convert. Direct import does its reading and updating in one transaction,
 * so an error before the commit ends the whole import. Each flow writes its report last, when the
 * counts are final.
 */
#include "eklo_book/editor/slots/dgr_book_import.h"

#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/slots/book_sgf_import.h"
#include "eklo_book/generator/pipeline/dgr_converter.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/natural_order.h"
#include "eklo_core/ordered_json.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <map>

namespace eklo::book {

namespace {

// "x-gl3-p12" gives lesson 3, kind "p", number 12. The match must reach the end of the stem, so a
// variant suffix has to be cut off before; "gl" must start the stem or follow a "-".
const QRegularExpression &reference_pattern() {
    static const QRegularExpression re(QStringLiteral("(?:^|-)gl(\\d+)-([dp])(\\d+)$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
// Takes the last separator with digits: "x-gl3-p12-2" splits into "x-gl3-p12" and 2. A base name
// such as "x-gl3-p12" is not split, because a letter stands between its last "-" and the digits.
const QRegularExpression &numbered_variant() {
    static const QRegularExpression re(QStringLiteral("^(.*)[-_](\\d+)$"));
    return re;
}

std::optional<DgrReference> reference_of(const QString &rest, int variant) {
    const QRegularExpressionMatch m = reference_pattern().match(rest);
    if (!m.hasMatch()) return std::nullopt;
    // The kind is lowered because the pattern ignores case while SlotReference compares exactly.
    return DgrReference{m.captured(1).toInt(), m.captured(2).toLower(), m.captured(3).toInt(), variant};
}

QString file_name(const QString &path) { return QFileInfo(path).fileName(); }

// Looks at the folder itself, not at subfolders, and returns absolute paths. The order is plain
// text order without case, so "p10" comes before "p2"; code that needs number order sorts again.
QStringList dgr_files_by_name(const QString &folder) {
    QStringList files;
    for (const QFileInfo &f : QDir(folder).entryInfoList(QDir::Files))
        if (f.suffix().compare(QLatin1String("dgr"), Qt::CaseInsensitive) == 0) files << f.absoluteFilePath();
    std::sort(files.begin(), files.end(),
              [](const QString &a, const QString &b) { return file_name(a).toLower() < file_name(b).toLower(); });
    return files;
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves an
// existing file as it was.
void write_text_file(const QString &path, const QString &text) {
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

QString stamp(const QDateTime &now) { return now.toString(QStringLiteral("yyyyMMdd_HHmmss")); }

// The name pattern admits only "d" and "p", so all that is not "d" is a task.
QString kind_word(const QString &kind) {
    return kind == QLatin1String("d") ? QStringLiteral("lesson") : QStringLiteral("task");
}

// A caller can supply its own way to open the books database; without one the viewer's connection
// is opened.
BooksConnection open_books(const std::function<BooksConnection()> &open) {
    return open ? open() : _viewer_open_books_connection(10.0);
}

// Closes the connection on each way out of a block, exceptions included. Declare it after the
// connection it refers to and before cursor and transaction, which then go first. The errors of
// closing are swallowed because an exception leaving a destructor would end the program.
struct Closer {
    BooksConnection &books;
    ~Closer() {
        try {
            _viewer_close_books_connection(books);
        } catch (...) {
        }
    }
};

} // namespace

// Reads the variant from a number or from a single Latin letter: "x-gl3-p12-2" and "x-gl3-p12b"
// both give variant 2, and "x-gl3-p12" gives 0, the base. Empty when the rest of the stem is no
// reference.
std::optional<DgrReference> _dgr_reference_and_variant(const QString &path) {
    QString stem = QFileInfo(path).completeBaseName();
    int variant = 0;
    if (const QRegularExpressionMatch m = numbered_variant().match(stem); m.hasMatch()) {
        variant = m.captured(2).toInt();
        stem = m.captured(1);
    } else if (!stem.isEmpty() && stem.back().isLetter() && stem.back().toLower() >= QLatin1Char('a') &&
               stem.back().toLower() <= QLatin1Char('z')) {
        // "a" gives 1 and "b" 2, the same numbers answer_variation_numbers gives to these
        // suffixes. The range test above is needed because isLetter also accepts letters outside a
        // to z.
        variant = stem.back().toLower().unicode() - 'a' + 1;
        stem.chop(1);
    }
    return reference_of(stem, variant);
}

// Book 5, page 12, position 3, merged gives "book_5_p012_03_merged.sgf". Numbers longer than the
// padding are kept whole. The "p012_03" piece has the form from which BookDiagramRef reads page
// and position.
QString _dgr_book_sgf_name(qint64 book_id, int page_number, int position, bool merged) {
    return QStringLiteral("book_%1_p%2_%3%4.sgf")
        .arg(book_id)
        .arg(page_number, 3, 10, QLatin1Char('0'))
        .arg(position, 2, 10, QLatin1Char('0'))
        .arg(merged ? QStringLiteral("_merged") : QString());
}

// Cuts off a number suffix but no letter, and gives variant 0 in any case: "x-gl3-p12-2" yields
// the reference of its base, while "x-gl3-p12b" yields nothing. The direct import therefore works
// with numbered variants only.
std::optional<DgrReference> _dgr_reference_from_path(const QString &path) {
    QString stem = QFileInfo(path).completeBaseName();
    if (const QRegularExpressionMatch m = numbered_variant().match(stem); m.hasMatch()) stem = m.captured(1);
    return reference_of(stem, 0);
}

// "x-gl3-p12-2.dgr" gives "x-gl3-p12.dgr". A path without a number suffix comes back unchanged,
// which lets the import recognise a base file by comparing it with its own result.
QString _dgr_base_path(const QString &path) {
    const QFileInfo info(path);
    const QRegularExpressionMatch m = numbered_variant().match(info.completeBaseName());
    if (!m.hasMatch()) return path;
    const QString name = m.captured(1) + (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
    // QFileInfo reports "." for a bare file name; the name is then returned bare as well, unless
    // the caller wrote "./" himself.
    return info.path() == QLatin1String(".") && !path.startsWith(QLatin1String("./"))
               ? name
               : QDir(info.path()).filePath(name);
}

// Looks at the last part of the path only: "Glava3", "glava 3" and "Chapter_3" all give 3.
std::optional<int> _dgr_chapter_from_folder(const QString &path) {
    static const QRegularExpression re(QStringLiteral("(?:glava|chapter)\\s*[-_ ]?(\\d+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(QFileInfo(path).fileName());
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}

// Accepts the folder itself if its name gives the chapter or if one DGR file in it does, and only
// then looks one level down. A user can thus pick either the chapter folder or its parent.
QString _dgr_resolve_chapter_folder(const QString &dgr_folder, int chapter) {
    if (_dgr_chapter_from_folder(dgr_folder) == chapter) return dgr_folder;
    for (const QString &f : dgr_files_by_name(dgr_folder)) {
        const auto ref = _dgr_reference_from_path(f);
        if (ref && ref->chapter == chapter) return dgr_folder;
    }
    QStringList subfolders = QDir(dgr_folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Natural order puts "Glava2" before "Glava10" and makes the choice repeatable when several
    // subfolders carry the same chapter number.
    std::sort(subfolders.begin(), subfolders.end(),
              [](const QString &a, const QString &b) { return core::natural_less(a, b); });
    for (const QString &name : subfolders)
        if (_dgr_chapter_from_folder(name) == chapter) return QDir(dgr_folder).filePath(name);
    throw core::ValueError(QStringLiteral("Chapter folder Glava%1 was not found in: %2").arg(chapter).arg(dgr_folder));
}

QString dgr_unique_report_path(const QString &folder, const QString &stem) {
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".txt"));
    // Tries "x.txt", then "x_2.txt", "x_3.txt" and so on, so two runs within the same second,
    // which share a time stamp, keep separate reports.
    for (int n = 2; QFileInfo::exists(path); ++n) path = dir.filePath(stem + QStringLiteral("_%1.txt").arg(n));
    return path;
}

// ---- Preparation ------------------------------------------------------------------------------

DgrPrepareResult _prepare_dgr_sgf_files(const DgrPrepareRequest &request) {
    // All checks of the request come before the output folder is created, so a refused request
    // leaves nothing on disk.
    if (!request.book_id) throw core::ValueError(QStringLiteral("No current book is selected."));
    const QString folder = request.dgr_folder.value_or(QString()).trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        throw core::ValueError(QStringLiteral("Select a DGR chapter folder."));
    if (request.chapter_number < 1) throw core::ValueError(QStringLiteral("Lesson / chapter number must be positive."));
    if (request.mode != QLatin1String("merged") && request.mode != QLatin1String("separate"))
        throw core::ValueError(QStringLiteral("Unknown DGR preparation mode."));
    // One time for the whole run, so created_at in the links file and the stamp in the report name
    // agree.
    const QDateTime now = request.now.isValid() ? request.now : QDateTime::currentDateTime();
    const QString output = request.output_dir && !request.output_dir->trimmed().isEmpty()
                               ? request.output_dir->trimmed()
                               : QDir(folder).filePath(QStringLiteral("SGF_Prepared"));

    // Files whose names give no reference are passed over without a line in the report; `skipped`
    // holds only files or groups that were recognised.
    QList<std::pair<QString, DgrReference>> files;
    for (const QString &f : dgr_files_by_name(folder))
        if (const auto ref = _dgr_reference_and_variant(f)) files.append({f, *ref});
    if (files.isEmpty())
        throw core::ValueError(QStringLiteral("No named DGR files matching *-glN-dN / *-glN-pN were found."));

    // Filled inside a block of its own, so that the connection is closed before the slower
    // conversion and file writing start.
    ChapterTargets targets;
    {
        BooksConnection books = open_books(request.open_connection);
        Closer closer{books};
        Cursor cursor = books.connection->cursor();
        // Checked first so that a database without these tables gives a clear message instead of
        // an SQL error from the reading below.
        for (const char *table : {"book_pages", "page_translations", "page_diagram_links"})
            if (!_viewer_table_exists(cursor, QString::fromLatin1(table), books.config))
                throw core::RuntimeError(
                    QStringLiteral("DGR preparation requires existing book text and markup links."));
        targets = _dgr_targets_for_chapter(cursor, books.config, *request.book_id, request.chapter_number);
    }
    if (!QDir().mkpath(output)) throw core::OSError(QStringLiteral("Cannot create folder: ") + output);
    // Finds the slot for a file: the base looks for variation 0, variant 2 for the answer numbered
    // 2. Empty if the lesson's texts name no such slot. It refers to `targets`, which therefore
    // has to outlive it.
    const auto target_of = [&targets](const DgrReference &r, int variant) -> std::optional<SlotTarget> {
        const QList<SlotTarget> *list = targets.find({r.kind, r.number});
        if (!list) return std::nullopt;
        for (const SlotTarget &t : *list)
            if (t.n_var == variant) return t;
        return std::nullopt;
    };

    DgrPrepareResult result;
    const DGRBatchConverter converter;
    const qint64 book = *request.book_id;
    if (request.mode == QLatin1String("separate")) {
        for (const auto &[path, ref] : files) {
            // Lesson diagrams only ever get targets with variation 0, so a variant of one could
            // find no slot; it is left out without being reported as a problem.
            if (ref.kind == QLatin1String("d") && ref.variant > 0) continue;
            const auto target = target_of(ref, ref.variant);
            if (!target) {
                result.skipped << QStringLiteral("%1: no page/position link for %2 %3, Var %4")
                                      .arg(file_name(path), kind_word(ref.kind))
                                      .arg(ref.number)
                                      .arg(ref.variant);
                continue;
            }
            // A failure concerns this one file: it is noted and the run goes on. The count is
            // raised after the write, so it covers finished files only.
            try {
                write_text_file(QDir(output).filePath(_dgr_book_sgf_name(book, target->page, target->position)),
                                converter.convert_dgr_tree_to_sgf(path, false));
                ++result.separate_count;
            } catch (const core::Error &e) {
                result.skipped << file_name(path) + QStringLiteral(": ") + e.message();
            }
        }
    } else {
        // The map sorts by kind, then by number as a number: all lesson diagrams come before the
        // tasks, and 2 before 10. The files of a group keep their name order.
        std::map<std::pair<QString, int>, QList<std::pair<QString, DgrReference>>> groups;
        for (const auto &entry : files) groups[{entry.second.kind, entry.second.number}].append(entry);
        QList<core::OrderedJson> merges;
        const QString created = now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        for (const auto &[key, members] : groups) {
            // Without the base file the whole group is passed over, its variants too, because the
            // merged tree is converted from the base path.
            const auto base = std::find_if(members.begin(), members.end(),
                                           [](const auto &m) { return m.second.variant == 0; });
            if (base == members.end()) {
                result.skipped << QStringLiteral("%1%2: base DGR file is missing").arg(key.first).arg(key.second);
                continue;
            }
            const auto base_target = target_of(base->second, 0);
            // The merged file is named after the base's page and position, so a base without a
            // slot can't be written even if its answers have slots.
            if (!base_target) {
                result.skipped << file_name(base->first) + QStringLiteral(": no markup link for base diagram");
                continue;
            }
            const auto link = [](const SlotTarget &t, int var, const QString &source) {
                return core::OrderedJson::make_object({{"page", t.page},
                                                       {"position", t.position},
                                                       {"var", var},
                                                       {"n_var", var},
                                                       {"source_file", source}});
            };
            // The base is always the first element; "base" and "sources" below are cut from this
            // list by position.
            QList<core::OrderedJson> links = {link(*base_target, 0, base->first)};
            if (key.first == QLatin1String("p")) {
                QList<std::pair<QString, DgrReference>> variants;
                for (const auto &m : members)
                    if (m.second.variant > 0) variants << m;
                // Number order, not name order. Stable, so two files with the same variant, such
                // as "-2" and "b", stay in the order of their names.
                std::stable_sort(variants.begin(), variants.end(),
                                 [](const auto &a, const auto &b) { return a.second.variant < b.second.variant; });
                for (const auto &[path, ref] : variants) {
                    const auto target = target_of(ref, ref.variant);
                    // Only the link record of this variant is left out; the merged SGF is still
                    // written from the base.
                    if (!target) {
                        result.skipped << QStringLiteral("%1: no answer markup link for task %2, Var %3")
                                              .arg(file_name(path))
                                              .arg(ref.number)
                                              .arg(ref.variant);
                        continue;
                    }
                    links << link(*target, ref.variant, path);
                }
            }
            const QString merged_path = QDir(output).filePath(
                _dgr_book_sgf_name(book, base_target->page, base_target->position, true));
            try {
                // Converted from the base path alone, with the second argument true as in the
                // direct import; separate mode passes false.
                write_text_file(merged_path, converter.convert_dgr_tree_to_sgf(base->first, true));
            } catch (const core::Error &e) {
                result.skipped << file_name(base->first) + QStringLiteral(": ") + e.message();
                // Leaves before the record is added, so the links file names only SGF files that
                // were written.
                continue;
            }
            // "links" holds the base and its answers together, "sources" the same list without the
            // base. A task without linked variants, like a lesson diagram, gets an empty
            // "sources".
            merges << core::OrderedJson::make_object({{"created_at", created},
                                                      {"book_id", book},
                                                      {"merged_sgf", merged_path},
                                                      {"base", links.first()},
                                                      {"sources", core::OrderedJson::make_array(links.mid(1))},
                                                      {"links", core::OrderedJson::make_array(links)}});
            ++result.merged_count;
        }
        // The same name as MERGE_LINKS_FILE, but written as a whole with this run's merges, so an
        // earlier file in the output folder is replaced rather than extended. The path stays empty
        // in separate mode, which the report shows as "not written".
        result.json_path = QDir(output).filePath(QStringLiteral("book_diagram_merge_links.json"));
        const core::OrderedJson doc = core::OrderedJson::make_object(
            {{"created_at", created},
             {"book_id", book},
             {"source", "DGR preparation"},
             {"merges", core::OrderedJson::make_array(merges)}});
        write_text_file(result.json_path, QString::fromUtf8(doc.to_text()) + QLatin1Char('\n'));
    }

    result.report_path = dgr_unique_report_path(output,
                                                QStringLiteral("dgr_prepare_book_%1_%2").arg(book).arg(stamp(now)));
    QStringList lines = {QStringLiteral("DGR SGF preparation"),
                         QStringLiteral("==================="),
                         QStringLiteral("Book ID: %1").arg(book),
                         QStringLiteral("Chapter: %1").arg(request.chapter_number),
                         QStringLiteral("Mode: ") + request.mode,
                         QStringLiteral("Source folder: ") + folder,
                         QStringLiteral("Output folder: ") + output,
                         QStringLiteral("Separate SGF files: %1").arg(result.separate_count),
                         QStringLiteral("Merged SGF trees: %1").arg(result.merged_count),
                         QStringLiteral("JSON links: ") +
                             (result.json_path.isEmpty() ? QStringLiteral("not written") : result.json_path),
                         QString(),
                         QStringLiteral("Skipped:")};
    for (const QString &s : result.skipped) lines << QStringLiteral("- ") + s;
    // The empty last element makes the joined text end with a line break.
    lines << QString();
    write_text_file(result.report_path, lines.join(QLatin1Char('\n')));
    return result;
}

// ---- Direct import ----------------------------------------------------------------------------

namespace {

// One tree to import: its base file and its own copy of the slot targets, which can be trimmed and
// sorted without touching ChapterTargets.
struct ImportItem {
    QString base;
    DgrReference reference;
    QList<SlotTarget> targets;
};

// Counts the numbers 1 to 9 for which a variant file exists next to the base, with either
// separator. A number present as both "-1" and "_1" counts once.
int variant_files(const QString &base) {
    const QFileInfo info(base);
    const QDir dir = info.dir();
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    int count = 0;
    for (int k = 1; k <= 9; ++k)
        if (QFileInfo::exists(dir.filePath(info.completeBaseName() + QStringLiteral("-%1").arg(k) + ext)) ||
            QFileInfo::exists(dir.filePath(info.completeBaseName() + QStringLiteral("_%1").arg(k) + ext)))
            ++count;
    return count;
}

} // namespace

// The scope "one" takes a single chosen file and "page" the trees with a slot on the given page;
// another value takes the whole folder. The import changes existing diagram and link rows and
// never creates a link. SGF files are written while the transaction is open, so they remain on
// disk if a later error keeps the commit from being reached.
DgrImportResult _import_dgr_diagrams_into_book(const DgrImportRequest &request) {
    if (!request.book_id) throw core::ValueError(QStringLiteral("No current book is selected."));
    const qint64 book = *request.book_id;
    const QDateTime now = request.now.isValid() ? request.now : QDateTime::currentDateTime();
    QString folder;
    QStringList bases;
    if (request.scope == QLatin1String("one")) {
        const QString chosen = request.selected_dgr.value_or(QString()).trimmed();
        if (chosen.isEmpty() || !QFileInfo(chosen).isFile())
            throw core::ValueError(QStringLiteral("Select an existing base DGR file."));
        // The user may pick a variant file; the path is led back to its base, since the tree is
        // converted from there. Made absolute so that the folder below is well defined.
        const QString base = _dgr_base_path(QFileInfo(chosen).absoluteFilePath());
        if (!_dgr_reference_from_path(base))
            throw core::ValueError(QStringLiteral("Choose a base DGR file named *-glN-dN or *-glN-pN."));
        bases << base;
        folder = QFileInfo(base).absolutePath();
    } else {
        folder = request.dgr_folder.value_or(QString()).trimmed();
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            throw core::ValueError(QStringLiteral("Select a chapter folder with DGR files."));
        if (request.chapter_number) {
            if (*request.chapter_number < 1) throw core::ValueError(QStringLiteral("Chapter number must be positive."));
            folder = _dgr_resolve_chapter_folder(folder, *request.chapter_number);
        }
        // A file is a base if cutting the number suffix leaves its path unchanged. Variants are
        // dropped here and come in again through variant_files.
        for (const QString &f : dgr_files_by_name(folder))
            if (_dgr_reference_from_path(f) && _dgr_base_path(f) == f) bases << f;
    }
    if (bases.isEmpty())
        throw core::ValueError(QStringLiteral("No base DGR files matching *-glN-dN / *-glN-pN were found."));
    int chapter = 0;
    if (request.chapter_number) {
        chapter = *request.chapter_number;
    } else {
        // Without a given chapter the file names must agree on one, because the slot targets are
        // read for a single lesson. Files from gl3 and gl4 together are refused.
        QSet<int> chapters;
        for (const QString &b : bases) chapters.insert(_dgr_reference_from_path(b)->chapter);
        if (chapters.size() != 1)
            throw core::ValueError(QStringLiteral("The selected import must contain files from one chapter only."));
        chapter = *chapters.begin();
    }
    const QString output = request.output_dir && !request.output_dir->trimmed().isEmpty()
                               ? request.output_dir->trimmed()
                               : QDir(folder).filePath(QStringLiteral("SGF"));
    // Done before the database is opened, so a folder that can't be created leaves the book
    // untouched.
    if (!QDir().mkpath(output)) throw core::OSError(QStringLiteral("Cannot create folder: ") + output);

    DgrImportResult result;
    const DGRBatchConverter converter;
    {
        BooksConnection books = open_books(request.open_connection);
        Closer closer{books};
        // A transaction still open on the connection is committed first, as SQLite can't begin one
        // inside another. Whatever was pending there becomes permanent even if this import fails.
        if (books.connection->in_transaction()) books.connection->commit();
        // Begun before the first read, so the texts and links that decide the slots belong to the
        // same transaction as the updates made from them.
        Transaction tx(books.connection, TransactionLock::Immediate);
        Cursor cursor = books.connection->cursor();
        for (const char *table : {"book_pages", "book_diagrams", "page_diagram_links", "page_translations"})
            if (!_viewer_table_exists(cursor, QString::fromLatin1(table), books.config))
                throw core::RuntimeError(
                    QStringLiteral("DGR import requires the book tables and existing markup links."));
        // The whole chapter is read even for a single page or file: a task and its answers can lie
        // on different pages, and the numbering needs all of them.
        const ChapterTargets targets = _dgr_targets_for_chapter(cursor, books.config, book, chapter);
        const bool page_scope = request.scope == QLatin1String("page");

        // Reports tasks that the texts name but for which the folder has no base file. Skipped for
        // a single file, where nearly all other tasks would be listed.
        if (request.scope != QLatin1String("one")) {
            QSet<int> provided;
            for (const QString &b : bases) {
                const DgrReference r = *_dgr_reference_from_path(b);
                if (r.kind == QLatin1String("p")) provided.insert(r.number);
            }
            QList<std::pair<int, QList<SlotTarget>>> tasks;
            for (const auto &[reference, list] : targets.entries)
                if (reference.kind == QLatin1String("p") && !provided.contains(reference.number))
                    tasks.append({reference.number, list});
            std::stable_sort(tasks.begin(), tasks.end(),
                             [](const auto &a, const auto &b) { return a.first < b.first; });
            for (const auto &[number, list] : tasks) {
                QStringList places;
                // Lists only the places of the task itself, not of its answers. With page scope a
                // task counts as missing only if it stands on the requested page.
                for (const SlotTarget &t : list)
                    if (t.n_var.value_or(0) == 0 && (!page_scope || t.page == request.page_number))
                        places << QStringLiteral("page %1, position %2").arg(t.page).arg(t.position);
                if (!places.isEmpty())
                    result.missing_tasks
                        << QStringLiteral("Task %1: DGR tree is missing (%2)").arg(number).arg(places.join(", "));
            }
        }

        QList<ImportItem> items;
        for (const QString &b : bases) {
            const DgrReference r = *_dgr_reference_from_path(b);
            const QList<SlotTarget> *list = targets.find({r.kind, r.number});
            ImportItem item{b, r, list ? *list : QList<SlotTarget>()};
            // One slot on the page is enough, and the item then keeps all its targets: importing
            // page 12 also updates the answers of its task on page 40. An item without targets is
            // dropped here as well, since none_of is true for an empty list.
            if (page_scope && std::none_of(item.targets.begin(), item.targets.end(),
                                           [&](const SlotTarget &t) { return t.page == request.page_number; }))
                continue;
            items << item;
        }
        // Reached only with page scope; in the other scopes each base makes an item, and `bases`
        // is not empty.
        if (items.isEmpty())
            throw core::ValueError(QStringLiteral("No DGR diagrams from chapter %1 are linked to PDF page %2.")
                                       .arg(chapter)
                                       .arg(request.page_number));

        for (ImportItem &item : items) {
            const QString name = file_name(item.base);
            // Outside page scope a base that the texts never name still gets this far, so that it
            // shows up in the report.
            if (item.targets.isEmpty()) {
                result.skipped << name + QStringLiteral(": no matching text/markup link");
                continue;
            }
            if (item.reference.kind == QLatin1String("p")) {
                const int count = variant_files(item.base);
                // Drops answers whose variation has no file: with "-1" and "-2" present the count
                // is 2, so variations 0 to 2 stay and 3 goes, leaving that link as it was. This
                // presumes variant files numbered from 1 without gaps.
                item.targets.removeIf([count](const SlotTarget &t) { return t.n_var.value_or(0) > count; });
            }
            // Puts the task itself, variation 0, in front. The first slot with a link decides
            // which diagram row receives the tree, so this order must not change.
            std::stable_sort(item.targets.begin(), item.targets.end(), [](const SlotTarget &a, const SlotTarget &b) {
                return std::tuple(a.n_var.value_or(0), a.page, a.position) <
                       std::tuple(b.n_var.value_or(0), b.page, b.position);
            });
            QList<std::pair<SlotTarget, SlotLink>> found;
            for (const SlotTarget &t : item.targets) {
                const auto link = _dgr_existing_link(cursor, books.config, book, t.page, t.position);
                // A slot without a link row is reported and left out; the other slots of the tree
                // are still imported.
                if (!link) {
                    result.skipped << QStringLiteral("%1: page %2, position %3 has no markup link")
                                          .arg(name)
                                          .arg(t.page)
                                          .arg(t.position);
                    continue;
                }
                found.append({t, *link});
            }
            // With no link at all nothing is converted or written; the reasons are in `skipped`
            // already.
            if (found.isEmpty()) continue;
            // Unlike in preparation, an error from the conversion is not caught here: it leaves
            // the function before the commit and ends the import for all items.
            const QString sgf = converter.convert_dgr_tree_to_sgf(item.base, true);
            write_text_file(QDir(output).filePath(QFileInfo(item.base).completeBaseName() + QStringLiteral(".sgf")),
                            sgf);
            // All slots of a tree end up on one diagram row, the one the first found link uses
            // already. Its id is kept and only its content is replaced.
            const SlotLink &canonical = found.first().second;
            if (!canonical.diagram_id)
                throw core::RuntimeError(QStringLiteral("Page %1, position %2 has a markup link without a diagram.")
                                             .arg(found.first().first.page)
                                             .arg(found.first().first.position));
            _dgr_update_diagram_row(cursor, books.config, book, *canonical.diagram_id,
                                    QFileInfo(item.base).completeBaseName(), sgf, QStringLiteral("dgr_sgf"));
            ++result.converted;
            ++result.diagrams_updated;
            for (const auto &[t, link] : found) {
                // If task 7 on page 12 uses diagram 50, the links of its two answers on page 40
                // are set to diagram 50 with variations 1 and 2. The diagrams they used before may
                // then have no link left.
                _dgr_update_link(cursor, books.config, link.link_id, *canonical.diagram_id, t.n_var.value_or(0));
                ++result.links_updated;
                result.imported << QStringLiteral("%1 -> page %2, position %3, Var %4")
                                       .arg(name)
                                       .arg(t.page)
                                       .arg(t.position)
                                       .arg(t.n_var.value_or(0));
            }
        }
        // Must come after the link updates, which are what can leave placeholders without a link,
        // and before the commit, so that both take effect together.
        result.placeholders_removed = _import_book_sgf_remove_orphan_placeholders({cursor, books.config, book});
        tx.commit();
    }

    // Written after the commit and after the connection is closed. An error from here on means
    // that the report is missing, not that the import was undone.
    result.report_path = dgr_unique_report_path(output,
                                                QStringLiteral("dgr_import_book_%1_%2").arg(book).arg(stamp(now)));
    QStringList lines = {QStringLiteral("DGR import into book"),
                         QStringLiteral("===================="),
                         QStringLiteral("Book ID: %1").arg(book),
                         QStringLiteral("Chapter: %1").arg(chapter),
                         QStringLiteral("Scope: ") + request.scope,
                         QStringLiteral("Converted SGF trees: %1").arg(result.converted),
                         QStringLiteral("Existing diagrams updated: %1").arg(result.diagrams_updated),
                         QStringLiteral("Existing page links updated: %1").arg(result.links_updated),
                         QStringLiteral("Orphan markup placeholders removed: %1").arg(result.placeholders_removed),
                         QStringLiteral("Missing tasks: %1").arg(result.missing_tasks.size()),
                         QString(),
                         QStringLiteral("Updated links:")};
    for (const QString &s : result.imported) lines << QStringLiteral("- ") + s;
    lines << QString() << QStringLiteral("Missing tasks:");
    for (const QString &s : result.missing_tasks) lines << QStringLiteral("- ") + s;
    lines << QString() << QStringLiteral("Skipped:");
    for (const QString &s : result.skipped) lines << QStringLiteral("- ") + s;
    lines << QString();
    write_text_file(result.report_path, lines.join(QLatin1Char('\n')));
    return result;
}

} // namespace eklo::book
