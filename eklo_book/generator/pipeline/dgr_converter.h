#pragma once
// DGR diagram families to SGF game trees: the base file gives the root position and each variant
// file (answers, refutations) a branch. Stateless; every call reads its files afresh.
#include <QString>
#include <QStringList>

#include <utility>

namespace eklo::book {

struct DgrBatchResult {
    int written = 0;
    QStringList errors;
    bool operator==(const DgrBatchResult &) const = default;
};

class DGRBatchConverter {
public:
    // The SGF text of the family of `base_path` (the base alone without include_variants).
    // RuntimeError "Ошибка преобразования DGR дерева: {error}" on any failure.
    QString convert_dgr_tree_to_sgf(const QString &base_path, bool include_variants = true) const;

    // One SGF file per base file of `dgr_folder`, written into `output_folder` (created when
    // missing) through a temporary file and a rename. Files are taken in the natural order of their
    // names; variant files (a stem ending in a-z, or in "-"/"_" and digits) enter their base's
    // tree unless include_variant_files. A failing family adds one error and the next follows.
    DgrBatchResult batch_convert_dgr_trees(const QString &dgr_folder, const QString &output_folder,
                                           bool include_variants = true, bool include_variant_files = false) const;

    // The family of a base file: the base, stem+"a".."z" that exist, then stem-1, -2, ... and
    // stem_1, _2, ... while they exist.
    static QStringList collect_variant_files(const QString &base_path);
    // SGF point letters in bijective base 26: 0..25 "a".."z", 26 "aa", 27 "ab", ...
    static QString sgf_coordinate(int index);

private:
    struct FileContent;
    // One file's setup stones, marks, labels and numbered moves (the reading errors in the
    // converter's words).
    static FileContent _to_setup_and_moves(const QString &path);
};

} // namespace eklo::book
