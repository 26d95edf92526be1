/*
 * Reads DGR board files into setup stones, marks and numbered moves, and writes a base file
 * together with its variants as one SGF game tree. A conversion gathers the file names of the
 * family, opens the root node from the base, then appends the base's moves and the variants as
 * parenthesised branches. The batch sorts the folder's names, leaves out variant stems unless told
 * otherwise, and runs that conversion for each remaining name. Reader failures become core errors
 * when a file is read, are wrapped again by the tree conversion, and end as one error text per
 * family in the batch.
 */
#include "eklo_book/generator/pipeline/dgr_converter.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_problems/ingest/dgr/dgr_content.h"
#include "eklo_problems/ingest/dgr/dgr_marks.h"
#include "eklo_problems/ingest/dgr/dgr_reader.h"
#include "eklo_problems/ingest/dgr/mark_labels.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <variant>
#include <vector>

namespace eklo::book {

namespace dgr = eklo::problems::dgr;

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.book.generator.dgr_converter"));
    return logger;
}

// The converter's own words for what the reader refuses.
QString reading_error(const dgr::DgrFormatError &e) {
    switch (e.fault()) {
    case dgr::DgrFault::TooShort: return QStringLiteral("Файл DGR слишком короткий");
    case dgr::DgrFault::Checkcode: return QStringLiteral("Неверный формат DGR (checkcode)");
    case dgr::DgrFault::ElementSize: return QStringLiteral("Неверный размер элемента в DGR");
    case dgr::DgrFault::Dimensions: return QStringLiteral("Некорректные размеры в заголовке DGR");
    case dgr::DgrFault::ElementArray: return QStringLiteral("Не удалось прочитать массив элементов DGR");
    }
    // A fault without a case above falls out of the switch and keeps the reader's own message.
    return e.message();
}

// ";B[..];W[..]..." with MN on the first node when the line does not start at 1, and the markup
// after the last node; empty without moves.
template <class Content>
QString move_line(const Content &c) {
    if (c.moves.isEmpty()) return {};
    QString out;
    const QList<dgr::Move> moves = dgr::with_tenuki_gaps(c.moves);
    for (qsizetype i = 0; i < moves.size(); ++i) {
        out += u';';
        // A line whose first move is number 51 starts with ";MN[51]B[dd]". The later nodes carry
        // no number, because SGF counts on from the MN.
        if (i == 0 && moves[i].number != 1) out += QStringLiteral("MN[%1]").arg(moves[i].number);
        out += moves[i].color;
        out += u'[' + moves[i].point + u']';
    }
    // No new node is opened here, so the marks belong to the last move and appear once the whole
    // line has been played.
    return out + c.markup_text();
}

using NaturalKey = std::vector<std::variant<qint64, QString>>;

// Splits a name into number and text runs: "Problem12a" becomes "problem", 12, "a", so that 2
// sorts before 12. Where one name has a number and another has text at the same position, the
// number comes first, as the variant compares its alternative's index before the value.
NaturalKey natural_key(const QString &name) {
    static const QRegularExpression runs(QStringLiteral("(\\d+)|(\\D+)"));
    NaturalKey key;
    for (auto it = runs.globalMatch(name); it.hasNext();) {
        const auto m = it.next();
        // Eighteen digits always fit a qint64, so the conversion cannot overflow; of a longer run
        // only the first 18 digits count.
        if (m.capturedLength(1)) key.emplace_back(m.captured(1).left(18).toLongLong());
        else key.emplace_back(m.captured(2).toCaseFolded());
    }
    return key;
}

// Looks at the end of the stem alone and in lower case: "12a", "12-3" and "12_3" match, "12A" and
// "12" do not.
bool is_variant_stem(const QString &stem) {
    static const QRegularExpression variant(QStringLiteral("(?:[a-z]|[-_]\\d+)$"));
    return variant.match(stem).hasMatch();
}

} // namespace

// The content of one file with its points already in SGF letters. Marks and setup stones keep the
// order of the board scan, while the moves are sorted by number before the struct is returned.
struct DGRBatchConverter::FileContent {
    int width = 0;
    int height = 0;
    QStringList black;
    QStringList white;
    QStringList labels; // "CR[..]" and "LB[..:..]" entries
    QStringList triangles;
    QStringList squares;
    QStringList crosses;
    QList<dgr::Move> moves;

    // Gives bare properties without a leading ";", so the caller must have a node open. The text
    // is empty when the file has no marks, which the tree conversion uses to decide whether a
    // variant without moves gets a branch.
    QString markup_text() const {
        QString out;
        if (!labels.isEmpty()) out += labels.join(u'\n') + u'\n';
        const auto shape = [&out](const char *name, const QStringList &points) {
            // A property name without any value would not be valid SGF, so an empty list writes
            // nothing.
            if (points.isEmpty()) return;
            out += QLatin1String(name);
            for (const QString &p : points) out += u'[' + p + u']';
            out += u'\n';
        };
        shape("TR", triangles);
        shape("SQ", squares);
        shape("MA", crosses);
        return out;
    }
};

DGRBatchConverter::FileContent DGRBatchConverter::_to_setup_and_moves(const QString &path) {
    dgr::DgrDiagram grid;
    try {
        grid = dgr::read(path, {.short_elements_as_empty = true});
    } catch (const dgr::DgrFormatError &e) {
        // Callers handle core errors only, so the reader's exception must not leave this function
        // in its own type.
        throw core::ValueError(reading_error(e));
    }
    FileContent c;
    c.width = grid.width;
    c.height = grid.height;
    for (qsizetype i = 0; i < grid.cells.size(); ++i) {
        const dgr::DgrCell &cell = grid.cells[i];
        // The cells run row by row and the column letter comes first. On a board 19 wide, cell 60
        // is column 60 % 19 = 3 and row 60 / 19 = 3, giving "dd".
        const QString point = DGRBatchConverter::sgf_coordinate(int(i % grid.width)) +
                              DGRBatchConverter::sgf_coordinate(int(i / grid.width));
        const bool stone = cell.stone == dgr::BLACK_STONE || cell.stone == dgr::WHITE_STONE;
        // A numbered stone is a move and must stay out of the setup lists, or it would already
        // stand on the board before it is played. The continue also means that a character on such
        // a cell is not looked at.
        if (stone && cell.number > 0) {
            c.moves.append({cell.number, cell.stone == dgr::BLACK_STONE ? QChar(u'B') : QChar(u'W'), point});
            continue;
        }
        if (cell.stone == dgr::BLACK_STONE) c.black << point;
        else if (cell.stone == dgr::WHITE_STONE) c.white << point;
        if (cell.character.isNull()) continue;
        const QString mark = dgr::dgr_mark_property(cell.character);
        // A character that stands for one of the four shapes becomes that shape. Others become a
        // text label from code 32 upwards, and lower control codes leave no mark.
        if (mark == u"SQ") c.squares << point;
        else if (mark == u"TR") c.triangles << point;
        else if (mark == u"MA") c.crosses << point;
        else if (mark == u"CR") c.labels << QStringLiteral("CR[") + point + u']';
        else if (cell.character.unicode() >= 32) {
            QString text(cell.character);
            // An unescaped "]" would close the property value and a lone backslash would escape
            // what follows it, so "]" at dd is written as LB[dd:\]].
            if (text == u"]" || text == u"\\") text.prepend(u'\\');
            c.labels << QStringLiteral("LB[") + point + u':' + text + u']';
        }
    }
    // The scan found the moves in board order, while move_line needs them in playing order and
    // takes the first one's number for MN. Moves with equal numbers keep their board order.
    std::stable_sort(c.moves.begin(), c.moves.end(),
                     [](const dgr::Move &a, const dgr::Move &b) { return a.number < b.number; });
    return c;
}

QString DGRBatchConverter::sgf_coordinate(int index) {
    QString out;
    // The alphabet has no zero digit, hence the n - 1 in both places. Index 27 starts with n = 28:
    // 27 % 26 = 1 gives "b", then n = 27 / 26 = 1 gives "a" in front of it, so "ab".
    for (int n = index + 1; n > 0; n = (n - 1) / 26) out.prepend(QChar(u'a' + (n - 1) % 26));
    return out;
}

QStringList DGRBatchConverter::collect_variant_files(const QString &base_path) {
    const QFileInfo base(base_path);
    const QDir dir = base.dir();
    const QString stem = base.completeBaseName();
    const QString ext = base.suffix().isEmpty() ? QString() : u'.' + base.suffix();
    // The base goes in first without a check that it exists; the conversion relies on it being
    // files.first(), and a missing base fails when it is read.
    QStringList files{base_path};
    QStringList seen{QDir::cleanPath(base.absoluteFilePath())};
    // Returns whether the file exists, not whether it was added. The numbered search below depends
    // on this, as a file that is already listed must not end its run.
    const auto take = [&](const QString &name) {
        const QString path = dir.filePath(name);
        const QFileInfo info(path);
        if (!info.isFile()) return false;
        const QString key = QDir::cleanPath(info.absoluteFilePath());
        if (!seen.contains(key)) {
            seen << key;
            files << path;
        }
        return true;
    };
    // All 26 letters are tried, so 12a and 12c are both found when 12b is missing. The numbers
    // below stop at the first gap: with 12-1 and 12-3 only 12-1 is taken.
    for (char16_t letter = u'a'; letter <= u'z'; ++letter) take(stem + QChar(letter) + ext);
    for (const QChar separator : {QChar(u'-'), QChar(u'_')}) {
        for (int n = 1; take(stem + separator + QString::number(n) + ext); ++n) {
        }
    }
    return files;
}

QString DGRBatchConverter::convert_dgr_tree_to_sgf(const QString &base_path, bool include_variants) const {
    try {
        const QStringList files = include_variants ? collect_variant_files(base_path) : QStringList{base_path};
        QStringList names;
        for (const QString &f : files) names << QFileInfo(f).fileName();
        log().info(QStringLiteral("[DGR_TREE] Найдено файлов для %1: %2").arg(base_path).arg(files.size()));
        log().info(QStringLiteral("[DGR_TREE] Файлы: %1").arg(names.join(QStringLiteral(", "))));

        const FileContent base = _to_setup_and_moves(files.first());
        const QString size = base.width == 19 && base.height == 19
                                 ? QStringLiteral("19")
                                 : QStringLiteral("%1:%2").arg(base.width).arg(base.height);
        // Opens the game tree and its root node. What is appended up to the next ";" belongs to
        // the root, and the closing parenthesis is added after the last branch.
        QString sgf = QStringLiteral("(;FF[4]GM[1]SZ[") + size + QStringLiteral("]CA[UTF-8]\n");
        const auto setup = [&sgf](const char *name, const QStringList &points) {
            if (points.isEmpty()) return;
            sgf += QLatin1String(name);
            for (const QString &p : points) sgf += u'[' + p + u']';
            sgf += u'\n';
        };
        setup("AB", base.black);
        setup("AW", base.white);

        const QString base_line = move_line(base);
        if (files.size() == 1) {
            sgf += base.moves.isEmpty() ? base.markup_text() : base_line;
        } else {
            // With variants present, the base's moves form the first branch beside them, as in
            // "(;...(;B[aa])(;W[cc]))", since the variants start from the root position and not
            // from the end of the base's line. Without moves the base's marks stay on the root.
            if (base.moves.isEmpty()) sgf += base.markup_text();
            else sgf += u'(' + base_line + u')';
            for (qsizetype i = 1; i < files.size(); ++i) {
                const FileContent variant = _to_setup_and_moves(files[i]);
                log().info(QStringLiteral("[DGR_TREE] Добавлен вариант %1 из %2 с %3 ходами")
                               .arg(i)
                               .arg(names[i])
                               .arg(variant.moves.size()));
                const QString markup = variant.markup_text();
                // Only the moves and marks of a variant enter the tree, as the root position is
                // the base's. Marks without moves get a node of their own, and a file with neither
                // adds no branch.
                if (!variant.moves.isEmpty()) sgf += u'(' + move_line(variant) + u')';
                else if (!markup.isEmpty()) sgf += QStringLiteral("(;") + markup + u')';
            }
        }
        sgf += QStringLiteral(")\n");
        sgf = dgr::normalise_mark_labels(sgf).first;
        log().info(QStringLiteral("[DGR_TREE] SGF дерево создано: размер %1 символов").arg(sgf.size()));
        return sgf;
    } catch (const core::Error &e) {
        log().error(QStringLiteral("[DGR_TREE] Ошибка создания DGR дерева для %1: %2").arg(base_path, e.message()));
        throw core::RuntimeError(QStringLiteral("Ошибка преобразования DGR дерева: ") + e.message());
    }
}

DgrBatchResult DGRBatchConverter::batch_convert_dgr_trees(const QString &dgr_folder, const QString &output_folder,
                                                          bool include_variants, bool include_variant_files) const {
    DgrBatchResult result;
    QStringList all;
    for (const QFileInfo &info : QDir(dgr_folder).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort)) {
        if (info.fileName().endsWith(QStringLiteral(".dgr"), Qt::CaseInsensitive)) all << info.fileName();
    }
    if (all.isEmpty()) {
        result.errors << QStringLiteral("В папке не найдено DGR файлов");
        return result;
    }
    // Natural order of the names, so that every run takes the files in the same order.
    std::vector<std::pair<NaturalKey, QString>> keyed;
    for (const QString &name : all) keyed.emplace_back(natural_key(name), name);
    // Names such as "01.dgr" and "1.dgr" have equal keys; comparing the raw names then keeps the
    // order independent of the folder listing.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    QStringList bases;
    for (const auto &[key, name] : keyed) {
        if (include_variant_files || !is_variant_stem(QFileInfo(name).completeBaseName())) bases << name;
    }
    log().info(
        QStringLiteral("[BATCH_DGR_TREE] Найдено базовых файлов: %1 из %2 DGR").arg(bases.size()).arg(all.size()));
    QDir().mkpath(output_folder);
    const QDir in(dgr_folder);
    const QDir out(output_folder);
    for (const QString &name : bases) {
        const QString target = out.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".sgf"));
        // The try sits inside the loop so that a failed conversion or write costs only its own
        // family. The count goes up only after the file has been written.
        try {
            const QString sgf = convert_dgr_tree_to_sgf(in.filePath(name), include_variants);
            core::write_file_atomic(target, sgf.toUtf8());
            ++result.written;
            log().info(QStringLiteral("[BATCH_DGR_TREE] Конвертировано дерево: %1 -> %2")
                           .arg(name, QFileInfo(target).fileName()));
        } catch (const core::Error &e) {
            const QString error = QStringLiteral("Ошибка конвертации дерева %1: %2").arg(name, e.message());
            log().error(QStringLiteral("[BATCH_DGR_TREE] ") + error);
            result.errors << error;
        }
    }
    return result;
}

} // namespace eklo::book
