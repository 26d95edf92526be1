/*
 * Replaces SGF labels that hold unusual characters with circles and names the moves that open
 * variations "Correct". A folder run reads its files one by one, has each text parsed, its trees
 * rewritten in place and written back as text, and stores the result under the same name in the
 * output folder. A file that fails is counted and logged, and the run goes on with the next.
 */
#include "eklo_book/editor/slots/sgf_trash_symbols.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_node.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <vector>

namespace eklo::book {

namespace {

// ё and the Ukrainian letters lie outside the а to я range in Unicode, so they need cases of their
// own. White space counts as normal.
bool is_normal_label_char(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
    if ((u >= u'а' && u <= u'я') || (u >= u'А' && u <= u'Я')) return true;
    switch (u) {
    case u'ё':
    case u'Ё':
    case u'і':
    case u'ї':
    case u'є':
    case u'І':
    case u'Ї':
    case u'Є':
    case u'-':
    case u'.':
    case u',':
    case u'!':
    case u'?': return true;
    default: return c.isSpace();
    }
}

bool is_point(QStringView text) {
    return text.size() == 2 && text[0] >= u'a' && text[0] <= u'z' && text[1] >= u'a' && text[1] <= u'z';
}

// A pass with an empty value is no move here: B[dd] counts, B[] does not.
bool is_move(const shared::SGFNode &node) {
    for (const char *colour : {"B", "W"}) {
        const QStringList *values = node.get_property(QString::fromLatin1(colour));
        if (values && values->size() == 1 && is_point(values->first())) return true;
    }
    return false;
}

// Takes the node's labels that are not normal away and marks their points with CR.
int replace_node_labels(shared::SGFNode &node) {
    QStringList *labels = node.properties.find(u"LB");
    if (!labels) return 0;
    QStringList kept, marked;
    for (const QString &value : *labels) {
        const qsizetype colon = value.indexOf(u':');
        const QStringView point = QStringView(value).left(colon);
        // A label reads "dd:text", so the colon sits at index 2 and the text starts at 3. An empty
        // text is not normal either and becomes a circle; values of another shape are kept
        // untouched.
        if (colon == 2 && is_point(point) && !is_normal_label_text(value.mid(3))) marked << point.toString();
        else kept << value;
    }
    if (marked.isEmpty()) return 0;
    // `labels` points into the node's properties, so it must not be used once they are changed
    // from here on.
    if (kept.isEmpty()) node.properties.remove(u"LB");
    else node.properties.set(QStringLiteral("LB"), kept);
    // Existing circles stay and a point is added once, though the returned count is of labels
    // removed.
    QStringList circles = node.properties.value(u"CR");
    for (const QString &point : marked)
        if (!circles.contains(point)) circles << point;
    node.properties.set(QStringLiteral("CR"), circles);
    return int(marked.size());
}

// A node that already has a name keeps it, so running over marked output adds no second mark.
bool mark_correct(shared::SGFNode &node) {
    if (!is_move(node) || node.properties.contains(u"N")) return false;
    // N first, where the marked files of earlier runs have it.
    shared::SgfProperties marked;
    marked.append(QStringLiteral("N"), QStringLiteral("Correct"));
    for (const shared::SgfProperty &property : node.properties) marked.append(property.name, property.values);
    node.properties = std::move(marked);
    return true;
}

// The rewritten copy through a unique temporary file renamed over its target. Not synced one by
// one: the copies can be made again from the untouched sources, and a sync per file made a folder
// of 10,000 files take half a minute.
void write_output_file(const QString &path, const QByteArray &bytes) {
    const QString temp = path + QStringLiteral(".tmp-") + QUuid::createUuid().toString(QUuid::Id128);
    QFile file(temp);
    // The flush brings buffered write errors out here, before the rename could put an incomplete
    // file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        // Read before close(), which clears the error text.
        const QString reason = file.errorString();
        file.close();
        QFile::remove(temp);
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    // Closed before the rename, since Windows does not normally let an open file be renamed.
    file.close();
    try {
        core::replace_file(temp, path);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
}

} // namespace

bool is_normal_label_text(const QString &text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (!is_normal_label_char(c)) return false;
    return true;
}

TrashRewrite rewrite_trash_symbols(shared::SGFNode &root) {
    TrashRewrite summary;
    // An explicit stack instead of recursion, because a game is a chain of nodes as deep as its
    // number of moves.
    std::vector<shared::SGFNode *> stack{&root};
    while (!stack.empty()) {
        shared::SGFNode *node = stack.back();
        stack.pop_back();
        summary.labels_replaced += replace_node_labels(*node);
        // The root's children are marked even when there is just one; further down a node needs at
        // least two. So a lone first move B[dd] gets the name, and the single reply after it does
        // not.
        const bool branches = node == &root || node->children.size() > 1;
        // Pushed in reverse so that the first child is visited first.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            if (branches && mark_correct(**it)) ++summary.variations_marked;
            stack.push_back(it->get());
        }
    }
    return summary;
}

// All game trees of the text are rewritten and their counts added up. `summary` may be null and is
// set after all trees are done, so a parse error leaves it unchanged.
QString rewrite_trash_symbols_text(const QString &sgf, TrashRewrite *summary) {
    std::vector<std::unique_ptr<shared::SGFNode>> roots = shared::SGFParser().parse_collection(sgf);
    if (roots.empty()) throw core::ValueError(QStringLiteral("No SGF game tree found."));
    TrashRewrite total;
    for (const auto &root : roots) {
        const TrashRewrite one = rewrite_trash_symbols(*root);
        total.labels_replaced += one.labels_replaced;
        total.variations_marked += one.variations_marked;
    }
    if (summary) *summary = total;
    return shared::write_sgf_collection(roots);
}

TrashFolderReport replace_trash_symbols_in_folder(const QString &folder,
                                                  const std::function<void(const QString &)> &log_line) {
    const QDir source(folder);
    // Subfolders are not searched, so copies in the output folder are not picked up again. The
    // name filter ignores letter case, so "game.SGF" is found too.
    const QFileInfoList files = source.entryInfoList({QStringLiteral("*.sgf")}, QDir::Files | QDir::Hidden, QDir::Name);
    // Thrown before the output folder is made, so a folder without SGF files gets no empty one.
    if (files.isEmpty())
        throw core::FileNotFoundError(
            QString::fromUtf8("В папке %1 не найдено SGF файлов").arg(QDir::toNativeSeparators(folder)));
    TrashFolderReport report;
    report.output_folder = source.filePath(QString::fromLatin1(NO_TRASH_FOLDER));
    if (!QDir().mkpath(report.output_folder))
        throw core::OSError(QStringLiteral("Cannot create %1").arg(report.output_folder));
    const QDir output(report.output_folder);
    for (const QFileInfo &file : files) {
        try {
            TrashRewrite summary;
            const QString text = rewrite_trash_symbols_text(shared::read_sgf_file(file.filePath()), &summary);
            // The copy is encoded as UTF-8 whatever the source used, hence the step through
            // with_utf8_charset. Files without changes are written as well, which makes the output
            // a full set.
            write_output_file(output.filePath(file.fileName()), shared::with_utf8_charset(text).toUtf8());
            ++report.processed;
            // An empty std::function throws when called, so logging is optional through this test.
            if (log_line)
                log_line(QStringLiteral("[REPLACE_TRASH] Processed %1: %2")
                             .arg(file.fileName(), summary.changed() ? QStringLiteral("changes made")
                                                                     : QStringLiteral("no changes needed")));
        } catch (const std::exception &e) {
            ++report.errors;
            if (log_line)
                log_line(QStringLiteral("[REPLACE_TRASH] Error processing %1: %2")
                             .arg(file.fileName(), QString::fromUtf8(e.what())));
        }
    }
    return report;
}

} // namespace eklo::book
