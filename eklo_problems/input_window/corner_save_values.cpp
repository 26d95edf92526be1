/*
 * Turns the texts of a save into the values to store and decides how closely a new record
 * resembles stored ones. The functions share no state, do not call one another and touch no
 * database, so each result depends on its arguments alone. The check takes hashes and position
 * codes already computed by its caller.
 */
#include "eklo_problems/input_window/corner_save_values.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace eklo::problems::input {

// Line ends must not affect the hash: "(;B[aa]\r\n)" and "(;B[aa]\n)" give the same digest. Line
// feeds inside the text still count; only those at its ends are trimmed away.
QString corner_sgf_hash(const QString &sgf) {
    QString text = sgf;
    text.remove(QChar(u'\r'));
    return QString::fromLatin1(QCryptographicHash::hash(text.trimmed().toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString corner_question_from_comment(const QString &comment) {
    if (comment.isEmpty()) return {};
    return comment.section(u'\n', 0, 0).left(250);
}

std::optional<QString> corner_type_value(const QString &text) {
    QString value = text.section(u'(', 0, 0).trimmed();
    // A text that begins with the bracket, such as "(ko)", has nothing before it, so it is kept
    // whole as "(ko)".
    if (value.isEmpty()) value = text.trimmed();
    if (value.isEmpty()) return std::nullopt;
    return value;
}

QStringList corner_tags(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'[')) {
        // A valid list is final even when it yields nothing: ["ko", 5, " "] gives just "ko", and
        // [] gives no tags. A broken one such as "[a, b" fails to parse and falls through to the
        // comma split, giving "[a" and "b".
        const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8());
        if (document.isArray()) {
            QStringList tags;
            for (const QJsonValue &value : document.array())
                if (value.isString() && !value.toString().trimmed().isEmpty()) tags << value.toString().trimmed();
            return tags;
        }
    }
    QStringList tags;
    for (const QString &item : text.split(u','))
        if (!item.trimmed().isEmpty()) tags << item.trimmed();
    return tags;
}

std::optional<qint64> corner_n_prob(const QString &text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    // The flag separates a typed 0, which is a value, from text such as "12a" or "3.5", which
    // gives none.
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

CornerSaveDecision check_new_corner_problem(const std::vector<SimilarCornerRecord> &similar, const QString &sgf_hash,
                                            const std::optional<QString> &cod_b, const std::optional<QString> &cod_w) {
    // Each kind of match gets its own pass over the records, so a stronger match late in the list
    // beats a weaker one before it. If record 1 shares one code and record 2 the hash, the answer
    // is Duplicate with record 2. An empty hash matches nothing.
    for (const SimilarCornerRecord &r : similar)
        if (!sgf_hash.isEmpty() && r.sgf_hash == sgf_hash) return {CornerSaveCheck::Duplicate, r.num_prob};
    // A missing or empty code equals nothing, so two records that both lack codes are not taken
    // for the same position.
    const auto same = [](const QString &stored, const std::optional<QString> &code) {
        return code && !code->isEmpty() && stored == *code;
    };
    for (const SimilarCornerRecord &r : similar)
        if (same(r.cod_b, cod_b) && same(r.cod_w, cod_w)) return {CornerSaveCheck::SamePosition, r.num_prob};
    // Unequal results mean exactly one code matched. With one code missing, the other can
    // therefore lead to PartialMatch at most.
    for (const SimilarCornerRecord &r : similar)
        if (same(r.cod_b, cod_b) != same(r.cod_w, cod_w)) return {CornerSaveCheck::PartialMatch, r.num_prob};
    return {};
}

} // namespace eklo::problems::input
