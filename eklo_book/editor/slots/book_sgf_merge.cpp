/*
 * Merges SGF files that show the same position into one file whose branches are the variations,
 * and records in a JSON file which sources went into which result. A text scanner cuts each file
 * into root properties and branches; files belong together when their AB and AW stones agree, and
 * the result is the base's root followed by all branches, copied as text. merge_diagram_files does
 * one merge for the single and the folder command, and a batch keeps one MergeLinksWriter for all
 * its merges. The index read from the JSON file shows which files earlier merges have used.
 */
#include "eklo_book/editor/slots/book_sgf_merge.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <set>
#include <sys/stat.h>

namespace eklo::book {

namespace {

using core::error_text;

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.sgf_merge"));
    return logger;
}

using core::OrderedJson;

QString stem_of(const QString &path) { return QFileInfo(path).completeBaseName(); }

QString local_time(const MergeContext &context) {
    return context.now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// A run without a book writes null, so that the key is present in each record.
OrderedJson book_id_json(const MergeContext &context) {
    return context.book_id ? OrderedJson(*context.book_id) : OrderedJson(QJsonValue());
}

// Walks one value from its "[" at `i`; returns the index after its "]", or -1 when it never closes.
qsizetype skip_value(const QString &text, qsizetype i) {
    for (++i; i < text.size(); ++i) {
        // A backslash hides the character after it: in C[a\]b] the first closing bracket belongs
        // to the value, and the walk ends at the second.
        if (text[i] == u'\\') ++i;
        else if (text[i] == u']') return i + 1;
    }
    return -1;
}

// The index after the group's closing ")" that balances the "(" at `start`; -1 when none does.
qsizetype balanced_end(const QString &text, qsizetype start) {
    // start has to be at an opening parenthesis. For (a(b)c) the depth runs 1, 2, 1, 0, and 7 is
    // returned, one past the last character.
    int depth = 0;
    for (qsizetype i = start; i < text.size();) {
        const QChar c = text[i];
        // Values are jumped over whole, because a comment may hold unpaired parentheses: the one
        // inside (;C[:)]) must not close the group.
        if (c == u'[') {
            i = skip_value(text, i);
            if (i < 0) return -1;
            continue;
        }
        if (c == u'(') ++depth;
        else if (c == u')' && --depth == 0) return i + 1;
        ++i;
    }
    return -1;
}

QString read_utf8_file(const QString &path) {
    QByteArray bytes = core::read_file_bytes(path);
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.mid(3);
    // Stateless makes a character cut off at the end of the file count as an error too, where a
    // stateful decoder would wait for more bytes. Bad bytes have to throw, since replacement
    // characters would be copied into the merged file.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw core::ValueError(QStringLiteral("SGF file is not valid UTF-8: %1").arg(path));
    return text;
}

// The number is written under both names because the used index below reads var while the import
// looks for n_var first. page and position are null when the file name does not give them, and the
// import then reports the link as invalid.
OrderedJson link_entry(const SgfMergeParts &parts, int var, const QString &output_path) {
    const BookDiagramRef &ref = parts.diagram_ref;
    return OrderedJson::make_object(
        {{"diagram", ref.diagram},
         {"page", ref.page ? OrderedJson(*ref.page) : OrderedJson(QJsonValue())},
         {"position", ref.position ? OrderedJson(*ref.position) : OrderedJson(QJsonValue())},
         {"var", var},
         {"n_var", var},
         {"source_file", parts.path},
         {"merged_sgf", output_path}});
}

QString text_of(const OrderedJson &value) {
    if (value.object || value.array || value.is_null()) return QString();
    if (value.scalar.isString()) return value.scalar.toString();
    if (value.scalar.isDouble()) {
        const double d = value.scalar.toDouble();
        // Below 1e15 a whole double fits a qint64 exactly, so 3.0 is shown as 3. Other numbers,
        // such as 2.5, take QString::number's default of six significant digits.
        return d == std::floor(d) && std::abs(d) < 1e15 ? QString::number(qint64(d)) : QString::number(d);
    }
    return QString::fromUtf8(core::json_scalar_text(value.scalar));
}

QString skipped_line(const SkippedItem &item) { return item.file + ": " + item.reason; }

// With 10 items and shown at 8 the result is eight lines and "... and 2 more".
void preview(QStringList &lines, const QStringList &items, int shown) {
    for (qsizetype i = 0; i < items.size() && i < shown; ++i) lines.append("- " + items[i]);
    if (items.size() > shown) lines.append(QStringLiteral("... and %1 more").arg(items.size() - shown));
}

} // namespace

// Takes the first match anywhere in the base name, in either case: P012_03_merged.sgf gives page
// 12, position 3 and the diagram name 12-3, without the leading zeros. The pattern is not
// anchored, so step12_3 matches as well. Without a match, or with a number too large for int, the
// whole base name serves as the diagram name and both numbers stay absent.
BookDiagramRef _book_diagram_ref_from_path(const QString &path) {
    static const QRegularExpression piece(QStringLiteral("p(\\d+)_(\\d+)"), QRegularExpression::CaseInsensitiveOption);
    const QString stem = stem_of(path);
    const QRegularExpressionMatch m = piece.match(stem);
    if (!m.hasMatch()) return {stem, std::nullopt, std::nullopt};
    bool ok_page = false, ok_position = false;
    const int page = m.captured(1).toInt(&ok_page);
    const int position = m.captured(2).toInt(&ok_position);
    if (!ok_page || !ok_position) return {stem, std::nullopt, std::nullopt};
    return {QStringLiteral("%1-%2").arg(page).arg(position), page, position};
}

// Numbers are compared as digit texts, so a run of any length cannot overflow. This relies on
// leading zeros being gone: then the shorter text is the smaller number (9 before 10), and equal
// lengths compare digit by digit (12 before 13). When one list is the beginning of the other, the
// shorter goes first, p12 before p12_3; the name decides the rest.
bool MergeSortKey::operator<(const MergeSortKey &other) const {
    const qsizetype n = std::min(numbers.size(), other.numbers.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString &a = numbers[i], &b = other.numbers[i];
        if (a.size() != b.size()) return a.size() < b.size();
        if (a != b) return a < b;
    }
    if (numbers.size() != other.numbers.size()) return numbers.size() < other.numbers.size();
    return name < other.name;
}

// Digits are taken from the base name alone, so numbers in the folder do not influence the order.
// p1_02 and p1_2 have equal numbers and are then ordered by their lower-case names.
MergeSortKey _book_sgf_merge_sort_key(const QString &path) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    MergeSortKey key;
    for (const QRegularExpressionMatch &m : digits.globalMatch(stem_of(path))) {
        QString run = m.captured(0);
        // Stops one short of the end, so that one digit is left: 007 becomes 7 and 000 becomes 0.
        qsizetype zeros = 0;
        while (zeros + 1 < run.size() && run[zeros] == u'0') ++zeros;
        key.numbers.append(run.mid(zeros));
    }
    key.name = QFileInfo(path).fileName().toLower();
    return key;
}

// Makes a key for comparing paths, not for opening files. The links file, the folder scans and the
// used set all have to go through it, or one file would count as two. On Windows case and
// separators are levelled, elsewhere case counts; symbolic links are not resolved, and a relative
// path depends on the current directory. An empty path gives an empty key, which the used index
// leaves out.
QString _normalize_book_sgf_merge_path(const QString &path) {
    if (path.isEmpty()) return QString();
    QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
#ifdef Q_OS_WIN
    absolute = QDir::toNativeSeparators(absolute).toLower();
#endif
    return absolute;
}

// Stable, so that paths with equal keys, such as files of the same name in two folders, keep the
// order they came in.
QStringList merge_ordered(QStringList paths) {
    std::stable_sort(paths.begin(), paths.end(), [](const QString &a, const QString &b) {
        return _book_sgf_merge_sort_key(a) < _book_sgf_merge_sort_key(b);
    });
    return paths;
}

QString _sgf_outer_collection_content(const QString &text) {
    const qsizetype start = text.indexOf(u'(');
    if (start < 0) throw core::ValueError(QStringLiteral("No SGF collection found"));
    const qsizetype end = balanced_end(text, start);
    if (end < 0) throw core::ValueError(QStringLiteral("Unbalanced SGF collection"));
    // end is one past the closing parenthesis, so 2 is taken off to drop both: for (abc) start is
    // 0 and end is 5, which gives three characters from index 1. Text before the first parenthesis
    // and further game trees after its partner are left out.
    return text.mid(start + 1, end - start - 2);
}

// The content must begin with the root's semicolon, which is why the walk starts at 1. The result
// is the index of the first parenthesis or semicolon outside a value, or the full size when the
// root is all there is: 7 for ;AB[aa](;B[bb]).
qsizetype _sgf_root_node_end(const QString &content) {
    for (qsizetype i = 1; i < content.size();) {
        const QChar c = content[i];
        if (c == u'[') {
            i = skip_value(content, i);
            if (i < 0) return content.size();
            continue;
        }
        if (c == u'(' || c == u';') return i;
        ++i;
    }
    return content.size();
}

// Gives each variation as a tree in its own parentheses, so that branches of several files can
// stand side by side. (;B[aa])(;B[bb]) gives two. An empty list means a position without moves,
// which is how the folder merge recognises a base.
QStringList _sgf_merge_branch_payloads(const QString &rest) {
    const QString text = rest.trimmed();
    if (text.isEmpty()) return {};
    // Moves that follow the root directly form one line and need parentheses before they can
    // become a branch: ;B[aa];W[bb] turns into (;B[aa];W[bb]). Variations further down stay inside
    // that one branch.
    if (text.startsWith(u';')) return {"(" + text + ")"};
    QStringList branches;
    qsizetype i = 0;
    for (;;) {
        while (i < text.size() && text[i].isSpace()) ++i;
        if (i >= text.size()) break;
        // Other text between the branches is refused, because it belongs to no branch and would be
        // lost without notice when the branches are joined again.
        if (text[i] != u'(') throw core::ValueError(QStringLiteral("Unexpected SGF payload after root node"));
        const qsizetype end = balanced_end(text, i);
        if (end < 0) throw core::ValueError(QStringLiteral("Unbalanced SGF variation payload"));
        branches.append(text.mid(i, end - i).trimmed());
        i = end;
    }
    return branches;
}

// Collects the values of one property from a node's text, each value in the order found:
// AB[aa][bb] gives aa and bb. The name has to match as a whole run of letters, and a property that
// occurs twice contributes both times.
QStringList _sgf_property_values(const QString &node_text, const QString &prop_name) {
    QStringList values;
    qsizetype i = 0;
    const qsizetype n = node_text.size();
    while (i < n) {
        if (node_text[i] == u'[') { // a value without a name before it
            const qsizetype end = skip_value(node_text, i);
            i = end < 0 ? n : end;
            continue;
        }
        if (!node_text[i].isLetter()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && node_text[i].isLetter()) ++i;
        const QString name = node_text.mid(start, i - start);
        while (i < n && node_text[i].isSpace()) ++i;
        while (i < n && node_text[i] == u'[') {
            QString value;
            ++i;
            while (i < n && node_text[i] != u']') {
                // The backslash is dropped and the next character is taken as it is, so an escaped
                // closing bracket becomes part of the value and does not end it.
                if (node_text[i] == u'\\' && i + 1 < n) ++i;
                value.append(node_text[i]);
                ++i;
            }
            if (i < n) ++i; // "]"
            // Values of other properties are walked through in the same way and then dropped;
            // otherwise a comment that contains AB[aa] would be taken for stones.
            if (name == prop_name) values.append(value);
            while (i < n && node_text[i].isSpace()) ++i;
        }
    }
    return values;
}

// Sorting makes AB[cc][aa] and AB[aa][cc] the same position. Points are compared as they are
// written, so a rectangle such as aa:bb differs from its single points. Other root properties, the
// board size among them, play no part, and two files without any AB or AW have equal signatures.
StaticSignature _sgf_static_signature_from_root(const QString &root_props) {
    QStringList black = _sgf_property_values(root_props, QStringLiteral("AB"));
    QStringList white = _sgf_property_values(root_props, QStringLiteral("AW"));
    black.sort();
    white.sort();
    return {black, white};
}

// Root and branches are kept as text, so a merge can put them together again without knowing the
// properties in them. Throws when the file is not UTF-8, has no balanced tree or does not begin
// with a node; the callers decide whether that ends the merge or only skips the file.
SgfMergeParts _read_book_sgf_merge_parts(const QString &path) {
    const QString content = _sgf_outer_collection_content(read_utf8_file(path));
    qsizetype lead = 0;
    while (lead < content.size() && content[lead].isSpace()) ++lead;
    const QString tree = content.mid(lead);
    if (!tree.startsWith(u';'))
        throw core::ValueError(QStringLiteral("SGF collection does not start with a root node"));
    const qsizetype end = _sgf_root_node_end(tree);
    SgfMergeParts parts;
    parts.path = path;
    // Leaves out the semicolon at index 0 and stops before end: with end at 7 in ;AB[aa](;B[bb])
    // six characters are taken, AB[aa].
    parts.root_props = tree.mid(1, end - 1).trimmed();
    parts.branches = _sgf_merge_branch_payloads(tree.mid(end));
    parts.signature = _sgf_static_signature_from_root(parts.root_props);
    parts.diagram_ref = _book_diagram_ref_from_path(path);
    return parts;
}

namespace {

// The merge links file of a run: read once, then written again after every merge from the kept
// text of its records, so that a batch of many merges neither parses the growing file again nor
// writes every record anew for each one. The text is the one the document itself would give.
// When the file changed on disk since it was last read or written (a merge made in another window),
// it is read again first, so that merge is kept; a record whose write failed stays pending and goes
// out with the next write.
class MergeLinksWriter {
public:
    explicit MergeLinksWriter(QString json_path) : path_(std::move(json_path)) { reload(); }

    const QString &path() const { return path_; }
    bool has_pending() const { return !pending_.isEmpty(); }
    // The last record appended belongs to a merge that did not happen.
    void forget_pending_last() { pending_.removeLast(); }
    qsizetype pending_count() const { return pending_.size(); }

    // The file's text with the record added to those not yet written.
    QByteArray append(const OrderedJson &record, const QString &updated_at, const OrderedJson &book_id) {
        // reload replaces the document and the records but leaves pending_ alone, so records that
        // are still waiting to be written survive a change made from outside.
        if (stamp_of(path_) != stamp_) reload();
        // Set after the possible reload, which would overwrite both keys with what is on the disk.
        document_.set(QStringLiteral("updated_at"), updated_at);
        document_.set(QStringLiteral("book_id"), book_id);
        pending_.append(item_text(record));
        return text();
    }

    // The text of the file as it would be with every pending record.
    QByteArray text() const {
        const QByteArray skeleton = document_.to_text();
        const QByteArray placeholder = core::json_scalar_text(QJsonValue(PLACEHOLDER));
        // The document carries a marker in place of its merges, so only the short top level is
        // turned into text here. The marker is searched in its JSON form, quotes included, and the
        // list of kept record texts takes its place; the other keys of the file come through
        // unchanged.
        const qsizetype at = skeleton.indexOf(placeholder);
        QByteArray out = skeleton.left(at) + '[';
        qsizetype i = 0;
        // Records from the disk come first and pending ones after them, the same order in which
        // write joins the two lists.
        for (const QList<QByteArray> *list : {&records_, &pending_}) {
            for (const QByteArray &record : *list) {
                if (i++ > 0) out += ',';
                // Four spaces match the indent item_text gives to the further lines of a record,
                // and the closing bracket below gets the two of a top-level key.
                out += "\n    " + record;
            }
        }
        out += "\n  ]" + skeleton.mid(at + placeholder.size());
        return out;
    }

    // Writes the text through a temporary file beside it; a failed write leaves no temporary file
    // and keeps the pending records.
    void write(const QString &temp_path) {
        // The temporary file has to hold the text of this moment, because all pending records
        // count as written afterwards. The lists and the stamp change only once the file has its
        // name, so after a failure they still describe the file that is there.
        try {
            core::commit_temp_file(temp_path, path_);
        } catch (...) {
            QFile::remove(temp_path);
            throw;
        }
        records_.append(pending_);
        pending_.clear();
        // Without a new stamp the next append would take this write for a change from outside and
        // parse the whole file again.
        stamp_ = stamp_of(path_);
    }

private:
    static constexpr const char *PLACEHOLDER = "\u0001merges of the links file\u0001";
    // Compared as a whole to notice a change. The inode helps where a file was replaced by another
    // of equal size and time. A missing file has the default stamp, so appearing and vanishing
    // count as changes too.
    struct Stamp {
        bool exists = false;
        qint64 size = 0;
        qint64 modified_ns = 0;
        quint64 inode = 0;
        bool operator==(const Stamp &) const = default;
    };

    static Stamp stamp_of(const QString &path) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
        // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
        return {true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                quint64(st.st_ino)};
    }

    // A record as an item of the top level's "merges" array: two levels deeper (JSON text holds
    // no raw line break inside a value).
    static QByteArray item_text(const OrderedJson &item) {
        QByteArray text = item.to_text();
        text.replace('\n', QByteArrayLiteral("\n    "));
        return text;
    }

    void reload() {
        // Taken before the file is read: if it changes in between, the older stamp will not match
        // at the next append, and the file is read once more.
        stamp_ = stamp_of(path_);
        document_ = OrderedJson::make_object();
        records_.clear();
        try {
            if (stamp_.exists) {
                OrderedJson read = core::parse_ordered_json(core::read_file_bytes(path_));
                if (read.object) document_ = read;
            }
        } catch (const std::exception &) {
            document_ = OrderedJson::make_object();
        }
        const OrderedJson *merges = document_.find(QStringLiteral("merges"));
        if (merges && merges->array)
            for (const OrderedJson &item : merges->items) records_.append(item_text(item));
        // Must follow the loop, because merges points at the value that is replaced here. When the
        // key is missing this adds it, so that text always finds a marker.
        document_.set(QStringLiteral("merges"), OrderedJson(QJsonValue(PLACEHOLDER)));
    }

    QString path_;
    Stamp stamp_;
    OrderedJson document_ = OrderedJson::make_object();
    QList<QByteArray> records_; // as on disk when last read or written
    QList<QByteArray> pending_; // appended, not yet written
};

QByteArray append_merge_links(MergeLinksWriter &links, const SgfMergeParts &base, const QList<SgfMergeParts> &sources,
                              const QString &output_path, const MergeContext &context);

MergeResult merge_diagram_files(const QString &base_path, const QStringList &source_paths, const QString &output_dir,
                                MergeLinksWriter *links, bool overwrite_existing, const MergeContext &context);

} // namespace

// The single merge: the writer lives for this one call and reads the present links file when it is
// made. A null pointer tells merge_diagram_files to write the merged SGF alone.
MergeResult _merge_book_sgf_diagram_files(const QString &base_path, const QStringList &source_paths,
                                          const QString &output_dir, bool write_json, bool overwrite_existing,
                                          const MergeContext &context) {
    std::optional<MergeLinksWriter> links;
    if (write_json) links.emplace(QDir(output_dir).filePath(QString::fromLatin1(MERGE_LINKS_FILE)));
    return merge_diagram_files(base_path, source_paths, output_dir, links ? &*links : nullptr, overwrite_existing,
                               context);
}

namespace {

// Everything that can be refused is checked before the first write. A source that cannot be read,
// has other stones or has no moves is only skipped; the merge fails when none is left. A
// links_error in the result means that the merged file exists but its record did not reach the
// links file.
MergeResult merge_diagram_files(const QString &base_path, const QStringList &source_paths, const QString &output_dir,
                                MergeLinksWriter *links, bool overwrite_existing, const MergeContext &context) {
    MergeResult result;
    // Outside the try on purpose of control flow: an unreadable base ends the merge, an unreadable
    // source below does not.
    result.base = _read_book_sgf_merge_parts(base_path);
    for (const QString &source : source_paths) {
        SgfMergeParts parts;
        try {
            parts = _read_book_sgf_merge_parts(source);
        } catch (const std::exception &e) {
            result.skipped.append({source, QString::fromUtf8(e.what())});
            continue;
        }
        if (parts.signature != result.base.signature)
            result.skipped.append({source, QStringLiteral("static stones AB/AW do not match base")});
        else if (parts.branches.isEmpty())
            result.skipped.append({source, QStringLiteral("no move tree / variation payload found")});
        else result.sources.append(parts);
    }
    if (result.sources.isEmpty()) {
        QString message = QStringLiteral("No matching SGF diagrams to merge.");
        if (!result.skipped.isEmpty()) {
            QStringList lines;
            for (qsizetype i = 0; i < result.skipped.size() && i < 8; ++i)
                lines.append(skipped_line(result.skipped[i]));
            message += "\n\n" + lines.join(u'\n');
        }
        throw core::ValueError(message);
    }
    if (!QDir().mkpath(output_dir)) throw core::OSError(QStringLiteral("Cannot create folder: %1").arg(output_dir));
    // p12_3.sgf becomes p12_3_merged.sgf, and _book_diagram_ref_from_path still finds page 12,
    // position 3 in that name.
    result.output_path = QDir(output_dir).filePath(stem_of(base_path) + "_merged.sgf");
    if (QFileInfo::exists(result.output_path) && !overwrite_existing)
        throw core::ValueError(QStringLiteral("merged SGF already exists: %1").arg(result.output_path));
    QStringList branches = result.base.branches;
    for (const SgfMergeParts &source : result.sources) branches.append(source.branches);
    // A base with AB[aa] and the sources' lines ;B[bb] and ;B[cc] gives (;AB[aa] followed by
    // (;B[bb]) and (;B[cc]) on lines of their own and the last parenthesis. The base's own
    // branches come first. Only the base's root properties are kept; a comment in a source's root
    // is not carried over.
    QString text = "(;" + result.base.root_props;
    if (!branches.isEmpty()) text += "\n" + branches.join(u'\n');
    text += ")\n";
    if (links) {
        // Both files are on the disk before either takes its name. The merged SGF is the merge:
        // once it has its name, a links file that cannot be written is reported beside it, and its
        // record stays pending for the next write.
        const QString merged_temp = core::write_temp_beside(result.output_path, text.toUtf8());
        // This puts the record on the writer's pending list before the merged file has its name,
        // which is why the failure path below must take it off again.
        const QByteArray links_text = append_merge_links(*links, result.base, result.sources, result.output_path,
                                                         context);
        std::optional<QString> links_temp;
        try {
            links_temp = core::write_temp_beside(links->path(), links_text);
        } catch (const std::exception &e) {
            result.links_error = error_text(e);
        }
        try {
            core::replace_file(merged_temp, result.output_path);
        } catch (...) {
            // Without its name the merged file does not exist as a merge, so both temporary files
            // and the newest record go. Records of earlier merges that still wait stay pending.
            QFile::remove(merged_temp);
            if (links_temp) QFile::remove(*links_temp);
            links->forget_pending_last();
            throw;
        }
        if (links_temp) {
            try {
                links->write(*links_temp);
                // Set only after a successful write; the batch reads it as the sign that earlier
                // links errors are made good.
                result.json_path = links->path();
            } catch (const std::exception &e) {
                result.links_error = error_text(e);
            }
        }
        if (result.links_error)
            log().warning(QStringLiteral("[BOOK_SGF_MERGE] %1 merged, links file not written: %2")
                              .arg(result.output_path, *result.links_error));
    } else {
        core::write_file_atomic(result.output_path, text.toUtf8());
    }
    result.used_files.append(result.base.path);
    for (const SgfMergeParts &source : result.sources) result.used_files.append(source.path);
    // The result counts as used too: when a batch writes into its source folder and a file of this
    // name was already among the candidates, it is passed over when its turn comes.
    result.used_files.append(result.output_path);
    return result;
}

QByteArray append_merge_links(MergeLinksWriter &links, const SgfMergeParts &base, const QList<SgfMergeParts> &sources,
                              const QString &output_path, const MergeContext &context) {
    // The base is variation 0 and the sources count from 1 in the order they were merged. A number
    // stands for a file, not for a branch, so a source with two branches still takes one number.
    const OrderedJson base_entry = link_entry(base, 0, output_path);
    QList<OrderedJson> source_entries;
    for (qsizetype i = 0; i < sources.size(); ++i)
        source_entries.append(link_entry(sources[i], int(i) + 1, output_path));
    // links repeats the base and the sources as one flat list, which the import reads first; the
    // used index goes through base and sources.
    QList<OrderedJson> link_list{base_entry};
    link_list.append(source_entries);
    // Read once, so that the record's created_at and the document's updated_at agree even if the
    // clock moves on between two calls.
    const QString created_at = local_time(context);
    const OrderedJson record = OrderedJson::make_object({{"created_at", created_at},
                                                         {"book_id", book_id_json(context)},
                                                         {"merged_sgf", output_path},
                                                         {"base", base_entry},
                                                         {"sources", OrderedJson::make_array(source_entries)},
                                                         {"links", OrderedJson::make_array(link_list)}});
    return links.append(record, created_at, book_id_json(context));
}

} // namespace

// Adds one record and writes the file at once, for a merge whose SGF is already written. The
// writer ends with this call, so its pending list need not be brought up to date.
void _append_book_sgf_merge_json(const QString &json_path, const SgfMergeParts &base,
                                 const QList<SgfMergeParts> &sources, const QString &output_path,
                                 const MergeContext &context) {
    MergeLinksWriter links(json_path);
    core::write_file_atomic(json_path, append_merge_links(links, base, sources, output_path, context));
}

// Maps the normalised path of each recorded file to the part it played; a path recorded more than
// once keeps its last entry. A missing or unparsable links file gives an empty index, so no file
// counts as used.
std::map<QString, UsedEntry> _book_sgf_merge_used_index(const QString &json_path) {
    std::map<QString, UsedEntry> index;
    OrderedJson document;
    try {
        if (!QFileInfo::exists(json_path)) return index;
        document = core::parse_ordered_json(core::read_file_bytes(json_path));
    } catch (const std::exception &) {
        return index;
    }
    const OrderedJson *merges = document.object ? document.find(QStringLiteral("merges")) : nullptr;
    if (!merges || !merges->array) return index;
    const auto enter = [&](const QString &path, const QString &role, const QString &merged, const QString &created) {
        const QString key = _normalize_book_sgf_merge_path(path);
        // The file field stays empty, since the key is no longer the path as the user knows it;
        // _book_sgf_merge_used_conflicts fills it in.
        if (!key.isEmpty()) index[key] = {role, merged, created, QString()};
    };
    for (const OrderedJson &merge : merges->items) {
        if (!merge.object) continue;
        const QString merged = text_of(merge.value(QStringLiteral("merged_sgf")));
        const QString created = text_of(merge.value(QStringLiteral("created_at")));
        enter(merged, QStringLiteral("merged result"), merged, created);
        const OrderedJson base = merge.value(QStringLiteral("base"));
        if (base.object)
            enter(text_of(base.value(QStringLiteral("source_file"))), QStringLiteral("base Var 0"), merged, created);
        const OrderedJson sources = merge.value(QStringLiteral("sources"));
        if (!sources.array) continue;
        int count = 0;
        for (const OrderedJson &source : sources.items) {
            if (!source.object) continue;
            // Only object entries are counted, so a record without var gets the number its place
            // would have given it, 1 for the first source.
            ++count;
            const OrderedJson *var = source.find(QStringLiteral("var"));
            const QString number = var ? text_of(*var) : QString::number(count);
            enter(text_of(source.value(QStringLiteral("source_file"))), "source Var " + number, merged, created);
        }
    }
    return index;
}

// Reads the links file anew at each call and reports the given paths that it names, in their
// order. Two spellings of one file have the same key and give one conflict.
QList<UsedEntry> _book_sgf_merge_used_conflicts(const QString &json_path, const QStringList &paths) {
    const std::map<QString, UsedEntry> index = _book_sgf_merge_used_index(json_path);
    QList<UsedEntry> conflicts;
    std::set<QString> seen;
    for (const QString &path : paths) {
        const QString key = _normalize_book_sgf_merge_path(path);
        if (!seen.insert(key).second) continue;
        const auto it = index.find(key);
        if (it == index.end()) continue;
        UsedEntry hit = it->second;
        hit.file = path;
        conflicts.append(hit);
    }
    return conflicts;
}

// Goes through the files in numeric order, takes each one without moves as a base and attaches the
// later files that have moves and the same stones. A static p1_1 followed by p1_2 and p1_3 with
// moves on the same stones gives one merge with two sources. A variation sorted before its base is
// not attached to it. Trouble with one file goes to skipped, and the walk continues.
BatchMergeResult _batch_merge_book_sgf_diagram_folder(const QString &source_dir, const QString &output_dir,
                                                      bool write_json, bool overwrite_existing,
                                                      const MergeProgress &progress, const MergeContext &context) {
    if (!QFileInfo(source_dir).isDir())
        throw core::ValueError(QStringLiteral("Source folder does not exist: %1").arg(source_dir));
    QStringList candidates;
    const QDir folder(source_dir);
    for (const QFileInfo &info : folder.entryInfoList(QDir::Files | QDir::Hidden))
        if (info.suffix().compare(QStringLiteral("sgf"), Qt::CaseInsensitive) == 0)
            candidates.append(folder.filePath(info.fileName()));
    candidates = merge_ordered(candidates);
    if (candidates.isEmpty())
        throw core::ValueError(QStringLiteral("No SGF files found in folder: %1").arg(source_dir));
    if (!QDir().mkpath(output_dir)) throw core::OSError(QStringLiteral("Cannot create folder: %1").arg(output_dir));
    const QString json_path = QDir(output_dir).filePath(QString::fromLatin1(MERGE_LINKS_FILE));
    const std::map<QString, UsedEntry> index = _book_sgf_merge_used_index(json_path);
    // Starts with the files of earlier merges and grows during the run, while index stays as it
    // was read; the difference tells a conflict from a file taken just now. The index applies even
    // when no JSON is to be written.
    std::set<QString> used;
    for (const auto &[key, entry] : index) used.insert(key);

    BatchMergeResult result;
    std::optional<MergeLinksWriter> links;
    if (write_json) {
        result.json_path = json_path;
        links.emplace(json_path);
    }
    const int total = int(candidates.size());
    const auto update = [&](int done, const std::optional<QString> &note) {
        if (progress.update) progress.update(done, result.merged_count, result.source_count, note);
    };
    // Each file may be compared with many bases, so its parts are kept after the first read.
    // References into a std::map stay valid while it grows, which lets read return one. A failed
    // read is not stored and throws again at the next try.
    std::map<QString, SgfMergeParts> cache;
    const auto read = [&](const QString &path, const QString &key) -> const SgfMergeParts & {
        auto it = cache.find(key);
        if (it == cache.end()) it = cache.emplace(key, _read_book_sgf_merge_parts(path)).first;
        return it->second;
    };
    // Also called while an error is on its way out, where an exception from the progress window
    // would hide the real one.
    const auto finish = [&] {
        try {
            update(total,
                   result.cancelled ? QStringLiteral("Batch merge cancelled") : QStringLiteral("Batch merge finished"));
            if (progress.finish) progress.finish();
        } catch (...) {
        }
    };
    try {
        for (int n = 1; n <= total; ++n) {
            // Asked between candidates, so a merge that has begun is completed and recorded.
            if (progress.cancelled && progress.cancelled()) {
                result.cancelled = true;
                break;
            }
            const QString &file = candidates[n - 1];
            update(n - 1, "Checking " + QFileInfo(file).fileName());
            const QString key = _normalize_book_sgf_merge_path(file);
            if (used.contains(key)) {
                // A key in index comes from the links file as it stood at the start and is
                // reported as a conflict. Keys added during this run are only counted and passed
                // over.
                if (index.contains(key))
                    result.conflicts.append({file, QStringLiteral("already used in previous merge")});
                else ++result.variant_source_count;
                continue;
            }
            SgfMergeParts base;
            try {
                base = read(file, key);
            } catch (const std::exception &e) {
                result.skipped.append({file, "read error: " + QString::fromUtf8(e.what())});
                continue;
            }
            // A file with moves is never a base here. It gets this far when no earlier base took
            // it, and it stays unmerged without a skipped line.
            if (!base.branches.isEmpty()) {
                ++result.variant_source_count;
                continue;
            }
            QStringList sources;
            // Looks only forward; files before n had their turn as a base or were passed over.
            for (int later = n + 1; later <= total; ++later) {
                const QString &other = candidates[later - 1];
                const QString other_key = _normalize_book_sgf_merge_path(other);
                if (used.contains(other_key)) continue;
                try {
                    const SgfMergeParts &parts = read(other, other_key);
                    if (!parts.branches.isEmpty() && parts.signature == base.signature) sources.append(other);
                } catch (const std::exception &e) {
                    result.skipped.append({other, "read error: " + QString::fromUtf8(e.what())});
                    // Marked as used so that the read error is listed once, and not again for each
                    // later base or at the file's own turn.
                    used.insert(other_key);
                }
            }
            if (sources.isEmpty()) {
                result.skipped.append({file, QStringLiteral("static base has no matching later variants")});
                continue;
            }
            MergeResult merged;
            try {
                // The files are read and checked again in there, so the cache serves the search
                // alone. A source that changed in the meantime can still be turned down and then
                // appears in merged.skipped.
                merged = merge_diagram_files(file, sources, output_dir, links ? &*links : nullptr, overwrite_existing,
                                             context);
            } catch (const std::exception &e) {
                // Nothing has been marked as used at this point, so the sources remain open to a
                // later base with the same stones.
                result.skipped.append({file, "merge error: " + QString::fromUtf8(e.what())});
                continue;
            }
            ++result.merged_count;
            result.merged_outputs.append(merged.output_path);
            // A successful write carries all pending records, so an error left by an earlier merge
            // no longer holds and is cleared. Without a links file neither field is set and
            // nothing changes.
            if (merged.links_error) result.links_error = merged.links_error;
            else if (merged.json_path) result.links_error.reset();
            // Counts the sources that really went in, which can be fewer than were found.
            result.source_count += int(merged.sources.size());
            for (const QString &f : merged.used_files) used.insert(_normalize_book_sgf_merge_path(f));
            result.skipped.append(merged.skipped);
            update(n, std::nullopt);
        }
        if (links && links->has_pending()) {
            // The last write failed: one more try, then say how many merges the file lacks.
            try {
                // The records are pending already, so text is used here; append would add another
                // one.
                links->write(core::write_temp_beside(links->path(), links->text()));
                result.links_error.reset();
            } catch (const std::exception &e) {
                result.links_error =
                    QStringLiteral("%1 merge(s) not recorded: %2").arg(links->pending_count()).arg(error_text(e));
            }
        }
        // With no file on the disk there is no path to show. If an older file is there, the path
        // stays beside the error, and json_line prints both.
        if (result.links_error && !QFileInfo::exists(json_path)) result.json_path.reset();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return result;
}

// A path alone means the file is up to date, a path with an error in parentheses means it exists
// but lacks records, and no path means there is no file. In the last case the error is missing
// when no JSON was asked for.
QString json_line(const std::optional<QString> &json_path, const std::optional<QString> &links_error) {
    if (json_path && !links_error) return *json_path;
    if (json_path) return *json_path + " (" + *links_error + ")";
    return links_error ? "not written (" + *links_error + ")" : QStringLiteral("not written");
}

QString _write_book_sgf_merge_report(const QString &output_dir, const QString &title, const QStringList &lines,
                                     const MergeContext &context) {
    if (!QDir().mkpath(output_dir)) throw core::OSError(QStringLiteral("Cannot create folder: %1").arg(output_dir));
    // Taken once, so that the file name and the Created line show the same second.
    const QDateTime now = context.now();
    const QString path = QDir(output_dir)
                             .filePath("merge_report_" + now.toString(QStringLiteral("yyyyMMdd_HHmmss")) + ".txt");
    QStringList out{title, QString(title.size(), u'='),
                    "Created: " + now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
                    "Book ID: " + (context.book_id ? QString::number(*context.book_id) : QString()), QString()};
    out.append(lines);
    // The empty last item gives the file its final line break.
    out.append(QString());
    core::write_file_atomic(path, out.join(u'\n').toUtf8());
    return path;
}

// Outputs and skipped files are listed in full here, where the summary cuts its lists; the
// conflicts appear as a number only.
QStringList batch_merge_report_lines(const QString &source_dir, const QString &output_dir,
                                     const BatchMergeResult &result) {
    QStringList lines{"Input folder: " + source_dir,
                      "Output folder: " + output_dir,
                      "JSON: " + json_line(result.json_path, result.links_error),
                      QStringLiteral("Cancelled: %1").arg(result.cancelled ? "True" : "False"),
                      QString(),
                      QStringLiteral("Merged files: %1").arg(result.merged_count),
                      QStringLiteral("Sources attached: %1").arg(result.source_count),
                      QStringLiteral("Variant/source files passed over: %1").arg(result.variant_source_count),
                      QStringLiteral("Skipped files: %1").arg(result.skipped.size()),
                      QStringLiteral("Already used conflicts: %1").arg(result.conflicts.size()),
                      QString(),
                      QStringLiteral("Merged outputs:")};
    for (const QString &path : result.merged_outputs) lines.append("- " + path);
    lines.append(QString());
    lines.append(QStringLiteral("Skipped:"));
    for (const SkippedItem &item : result.skipped) lines.append("- " + skipped_line(item));
    return lines;
}

// The report has to be written first, because its path is the last line. At most eight outputs and
// six skipped files are shown.
QStringList batch_merge_summary_lines(const QString &source_dir, const QString &output_dir,
                                      const BatchMergeResult &result, const QString &report_path) {
    QStringList lines{result.cancelled ? QStringLiteral("Batch merge cancelled.")
                                       : QStringLiteral("Batch merge finished."),
                      QString(),
                      "Input folder: " + source_dir,
                      "Output folder: " + output_dir,
                      QString(),
                      QStringLiteral("Merged files: %1").arg(result.merged_count),
                      QStringLiteral("Sources attached: %1").arg(result.source_count),
                      QStringLiteral("Variant/source files passed over: %1").arg(result.variant_source_count),
                      QStringLiteral("Skipped files: %1").arg(result.skipped.size()),
                      QStringLiteral("Already used conflicts: %1").arg(result.conflicts.size())};
    if (result.json_path) lines << QString() << "JSON links: " + *result.json_path;
    if (result.links_error) lines << QString() << "JSON links not written: " + *result.links_error;
    if (!result.merged_outputs.isEmpty()) {
        lines << QString() << QStringLiteral("Merged output preview:");
        QStringList names;
        for (const QString &path : result.merged_outputs) names.append(QFileInfo(path).fileName());
        preview(lines, names, 8);
    }
    if (!result.skipped.isEmpty()) {
        lines << QString() << QStringLiteral("Skipped preview:");
        QStringList items;
        // Uses the bare file name, while skipped_line in the report gives the path as recorded.
        for (const SkippedItem &item : result.skipped)
            items.append(QFileInfo(item.file).fileName() + ": " + item.reason);
        preview(lines, items, 6);
    }
    lines << QString() << "Report: " + report_path;
    return lines;
}

// Needs entries whose file field is filled, as _book_sgf_merge_used_conflicts returns them; those
// of the index have it empty. At most twelve files are shown with two lines each, so 15 conflicts
// end with "... and 3 more".
QString conflicts_warning(const QList<UsedEntry> &conflicts) {
    QStringList lines{QStringLiteral("Some selected SGF files are already used in previous merges."), QString(),
                      QStringLiteral("Merge was not started."), QString()};
    for (qsizetype i = 0; i < conflicts.size() && i < 12; ++i) {
        lines.append("- " + conflicts[i].file);
        lines.append("  used as " + conflicts[i].role + " in " + conflicts[i].merged_sgf);
    }
    if (conflicts.size() > 12) lines.append(QStringLiteral("... and %1 more").arg(conflicts.size() - 12));
    return lines.join(u'\n');
}

} // namespace eklo::book
