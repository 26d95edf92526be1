/*
 * Carries the Japanese page text of book 31 from OCR to draft translations, through files that are
 * to be edited between two runs. With prepare, run_book31 turns an OCR pilot page into a review
 * file; with translate, it passes the review through checked_source, builds a request, checks the
 * agent's answer and writes one draft per language. Two SHA-256 values tie the stages together:
 * the scan's hash stops work on a changed image, and source_fingerprint tells whether a stored
 * draft still matches the reviewed text. Failures are thrown, so files written before one stay on
 * disk and a later run continues from them.
 */
#include "eklo_book/book_workflows/book31_translation.h"

#include "eklo_book/book_workflows/chinese_book_translation.h"
#include "eklo_book/editor/translator/translator_codex_cli.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <map>
#include <set>

namespace eklo::book::workflows {

using core::OrderedJson;

namespace {

constexpr qint64 BOOK = 31;
// Written into each review file, where it tells the reviewer which fields checked_source will
// insist on.
const QString INSTRUCTIONS = QStringLiteral("Check every source_ja against the JPG. Set reviewed=true for text; set "
                                            "omit=true and reviewed=true for a slot with no text. Do not change IDs "
                                            "or the JPG hash.");

// Covers kana, CJK ideographs and half-width katakana. Japanese punctuation such as U+3002 lies
// outside the ranges, so normalize_ocr keeps a space next to it.
bool japanese(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x3040 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF66 && u <= 0xFF9F);
}

// A value that is not a JSON string reads as an empty string, and number gives 0 for one that is
// not a number. The checks below lean on this: a wrongly typed field fails like an empty one.
QString text(const OrderedJson &o, const char *key) { return o.value(QString::fromLatin1(key)).scalar.toString(); }
int number(const OrderedJson &o, const char *key) { return o.value(QString::fromLatin1(key)).scalar.toInt(); }

QString sha256_hex(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Feeds the file to the hash as a stream, so a large scan is not loaded whole. The result is 64
// lowercase hex digits and is compared as text with the stored jpg_sha256.
QString file_sha256(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw core::FileNotFoundError(QStringLiteral("Cannot read ") + path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

// The fingerprint's JSON: ", " and ": ", non-ASCII as it is, only '"', '\' and controls escaped.
QByteArray fingerprint_text(const QString &s) {
    QString out = QStringLiteral("\"");
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.unicode() < 0x20) out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else out += c;
        }
    }
    return (out + u'"').toUtf8();
}

// Creates the folder if needed. When opening, writing or committing fails, the target keeps its
// former content, because QSaveFile replaces it only on commit.
void write_work_json(const QString &path, const OrderedJson &value) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A temporary file of its own beside the target, put in place in one step.
    QSaveFile f(path);
    const QByteArray bytes = value.to_text(2) + "\n";
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw core::OSError(QStringLiteral("Cannot write ") + path);
}

OrderedJson read_work_json(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw core::FileNotFoundError(QStringLiteral("Cannot read ") + path);
    return core::parse_ordered_json(f.readAll(), path);
}

// Collects the numbers that parse_translation compares between source and translation. Digits that
// touch an ASCII letter or digit are skipped, so the label A12 yields nothing; the 0-9 in the
// lookarounds also keeps the pattern from settling for a part of such a run. Sorting lets a
// translation change the word order, while repeats still count: "3, 12, 3" gives 12, 3, 3 as text.
// Runs are compared as written, so 01 and 1 differ.
QStringList digit_runs(const QString &s) {
    static const QRegularExpression run(QStringLiteral("(?<![A-Za-z0-9])\\d+(?![A-Za-z0-9])"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    QStringList out;
    for (auto it = run.globalMatch(s); it.hasNext();) out << it.next().captured();
    std::sort(out.begin(), out.end());
    return out;
}

// Pads to two digits, so 7 gives slot:07, while 100 stays slot:100. prepare_review and
// checked_source must both build IDs here, since they are compared as text.
QString slot_id(int n) { return QStringLiteral("slot:%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

// Supplies the language name for the instruction text. run_book31 checks the codes against its own
// literals, so another language has to be added in both places.
const QList<QPair<QString, QString>> &LANGUAGES() {
    static const QList<QPair<QString, QString>> languages = {{QStringLiteral("en"), QStringLiteral("English")},
                                                             {QStringLiteral("uk"), QStringLiteral("Ukrainian")}};
    return languages;
}

// Removes the spaces that stand between two Japanese characters and tidies line breaks, without
// touching the raw text that the review keeps beside it.
QString normalize_ocr(const QString &raw) {
    QString t = raw;
    // CRLF has to go first; replacing single CRs before it would turn each CRLF into two line
    // breaks.
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QString joined;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u' ') {
            qsizetype j = i;
            while (j < t.size() && t[j] == u' ') ++j;
            // A run of spaces vanishes only with Japanese on both sides: "黒 先" becomes "黒先", while
            // "黒 1" keeps its space. Setting i to j - 1 lets the loop's increment land on the next
            // character. In other cases the spaces are copied one by one, as the last copied space
            // is not Japanese.
            if (!joined.isEmpty() && japanese(joined.back()) && j < t.size() && japanese(t[j])) {
                i = j - 1;
                continue;
            }
        }
        joined += t[i];
    }
    static const QRegularExpression before(QStringLiteral("[ \\t]+\\n")), after(QStringLiteral("\\n[ \\t]+")),
        blank(QStringLiteral("\\n{3,}"));
    // Blanks around line breaks go before the breaks are counted. Otherwise lines holding only
    // spaces would separate the breaks, and three or more of them would not shrink to two.
    joined.replace(before, QStringLiteral("\n"))
        .replace(after, QStringLiteral("\n"))
        .replace(blank, QStringLiteral("\n\n"));
    return joined.trimmed();
}

// Turns a pilot page into the file a reviewer edits. Slots with and without a confirmed grid are
// merged, since both can carry text. ocr_raw keeps the OCR result for comparison, and source_ja is
// the copy to correct; reviewed starts as false in every slot, so a fresh file can't be
// translated.
OrderedJson prepare_review(const OrderedJson &pilot) {
    if (text(pilot, "status") != u"unreviewed" || text(pilot, "jpg_sha256").isEmpty())
        throw core::ValueError(QStringLiteral("Expected an unreviewed book 31 pilot page with a JPG fingerprint"));
    QList<OrderedJson> records = pilot.value(QStringLiteral("frames")).items;
    records += pilot.value(QStringLiteral("unresolved_slots")).items;
    // Equal reading orders keep frames ahead of unresolved slots.
    std::stable_sort(records.begin(), records.end(), [](const OrderedJson &a, const OrderedJson &b) {
        return number(a, "reading_order") < number(b, "reading_order");
    });
    if (records.isEmpty())
        throw core::ValueError(QStringLiteral("No template slots on this page; inspect the scan first"));
    QList<OrderedJson> slot_items;
    for (const OrderedJson &r : records)
        slot_items << OrderedJson::make_object(
            {{QStringLiteral("id"), slot_id(number(r, "reading_order"))},
             {QStringLiteral("row"), r.value(QStringLiteral("row"))},
             {QStringLiteral("column_from_right"), r.value(QStringLiteral("column_from_right"))},
             {QStringLiteral("grid_status"),
              r.find(QStringLiteral("grid_jpg_xyxy")) ? QStringLiteral("confirmed") : QStringLiteral("unresolved")},
             {QStringLiteral("text_jpg_xyxy"), r.value(QStringLiteral("text_jpg_xyxy"))},
             {QStringLiteral("ocr_raw"), text(r, "japanese_ocr")},
             {QStringLiteral("source_ja"), normalize_ocr(text(r, "japanese_ocr"))},
             {QStringLiteral("reviewed"), false},
             {QStringLiteral("omit"), false},
             {QStringLiteral("ocr_error"), r.value(QStringLiteral("ocr_error"))}});
    return OrderedJson::make_object({{QStringLiteral("book_id"), static_cast<int>(BOOK)},
                                     {QStringLiteral("pdf_page"), pilot.value(QStringLiteral("pdf_page"))},
                                     {QStringLiteral("jpg"), pilot.value(QStringLiteral("jpg"))},
                                     {QStringLiteral("jpg_sha256"), pilot.value(QStringLiteral("jpg_sha256"))},
                                     {QStringLiteral("page_template"), pilot.value(QStringLiteral("page_template"))},
                                     {QStringLiteral("instructions"), INSTRUCTIONS},
                                     {QStringLiteral("slots"), OrderedJson::make_array(slot_items)}});
}

// The name comes from an editable file, so only a plain file name is accepted: anything with a
// folder part differs from its own fileName(). ".." passes that comparison and needs its own test,
// as does a backslash, which is a separator on some platforms only.
QString review_scan(const QString &source, const OrderedJson &review) {
    const QString jpg = text(review, "jpg");
    if (jpg.isEmpty() || jpg != QFileInfo(jpg).fileName() || jpg == u".." || jpg.contains(u'\\'))
        throw core::ValueError(QStringLiteral("The review's scan must be a file name in the scan folder: ") + jpg);
    return QDir(source).filePath(QStringLiteral("Book-9784818203556/") + jpg);
}

// Returns the slots to translate, in file order, or throws at the first rule broken. The list is
// empty when all slots are omitted, which the caller has to handle. The scan is hashed again
// because the text was reviewed against that very image.
QList<OrderedJson> checked_source(const OrderedJson &review, const QString &source_jpg) {
    if (number(review, "book_id") != BOOK || !QFile::exists(source_jpg))
        throw core::FileNotFoundError(QStringLiteral("Book 31 source JPG is missing"));
    if (file_sha256(source_jpg) != text(review, "jpg_sha256"))
        throw core::ValueError(QStringLiteral("Page %1: JPG changed after OCR review").arg(number(review, "pdf_page")));
    const OrderedJson slot_items = review.value(QStringLiteral("slots"));
    if (!slot_items.array || slot_items.items.isEmpty())
        throw core::ValueError(QStringLiteral("OCR review has no slots"));
    QStringList pending, empty;
    // Each ID must equal its position, which rules out gaps, repeats and swaps in one test: with
    // three slots only slot:01, slot:02, slot:03 passes.
    for (qsizetype i = 0; i < slot_items.items.size(); ++i)
        if (text(slot_items.items[i], "id") != slot_id(static_cast<int>(i + 1)))
            throw core::ValueError(QStringLiteral("OCR review has missing, duplicate, or reordered slot IDs"));
    QList<OrderedJson> out;
    for (const OrderedJson &s : slot_items.items) {
        const QJsonValue reviewed = s.value(QStringLiteral("reviewed")).scalar;
        // Only the JSON value true counts; the string "true" or the number 1 leaves the slot
        // pending. The IDs are gathered first so that one error names all open slots. Omitted
        // slots need the mark too.
        if (!(reviewed.isBool() && reviewed.toBool())) pending << text(s, "id");
    }
    if (!pending.isEmpty())
        throw core::ValueError(QStringLiteral("Japanese OCR has unreviewed slots: ") +
                               pending.join(QStringLiteral(", ")));
    for (const OrderedJson &s : slot_items.items) {
        const QJsonValue omit = s.value(QStringLiteral("omit")).scalar;
        const bool omitted = omit.isBool() && omit.toBool();
        if (!omitted && text(s, "source_ja").trimmed().isEmpty()) empty << text(s, "id");
        if (!omitted) out << s;
    }
    if (!empty.isEmpty())
        throw core::ValueError(QStringLiteral("Reviewed slots need Japanese text or omit=true: ") +
                               empty.join(QStringLiteral(", ")));
    return out;
}

// Covers the scan's hash, the page and each unit's ID and Japanese text, but not language, model
// or layout data, so editing those leaves drafts valid. Omitted slots are absent from units;
// setting omit on one therefore changes the result. The text is built by hand to fix every byte:
// page 5 with one unit gives {"jpg_sha256": "…", "page": 5, "units": [["slot:01", "黒先"]]}.
QString source_fingerprint(const OrderedJson &review, const QList<OrderedJson> &units) {
    QByteArray json = "{\"jpg_sha256\": " + fingerprint_text(text(review, "jpg_sha256")) +
                      ", \"page\": " + QByteArray::number(number(review, "pdf_page")) + ", \"units\": [";
    for (qsizetype i = 0; i < units.size(); ++i)
        json += (i ? ", [" : "[") + fingerprint_text(text(units[i], "id")) + ", " +
                fingerprint_text(text(units[i], "source_ja")) + "]";
    return sha256_hex(json + "]}");
}

// Picks the thesaurus entries whose Japanese term occurs in the page. A file that can't be opened
// gives an empty list, so translation works without a thesaurus.
OrderedJson matching_terms(const QList<OrderedJson> &units, const QString &language, const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return OrderedJson::make_array();
    const OrderedJson thesaurus = core::parse_ordered_json(file.readAll(), path);
    QString joined;
    for (const OrderedJson &u : units) joined += text(u, "source_ja");
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    // Whitespace is dropped so that a term broken over two lines is still found.
    joined.remove(space);
    std::map<QString, std::set<QString>> found;
    for (const OrderedJson &entry : thesaurus.value(QStringLiteral("entries")).items) {
        const QString ja = entry.value(QStringLiteral("ja")).scalar.toString().trimmed();
        const QString target = entry.value(language).scalar.toString().trimmed();
        if (!ja.isEmpty() && !target.isEmpty() && joined.contains(ja)) found[ja].insert(target);
    }
    QList<OrderedJson> advice;
    for (const auto &[ja, targets] : found)
        if (targets.size() == 1)
            advice << OrderedJson::make_object({{QStringLiteral("ja"), ja}, {language, *targets.begin()}});
    return OrderedJson::make_array(advice);
}

// Returns the instruction and the data apart. Only ID and text of each unit are sent, and the
// demand for one translations object keyed by ID is what parse_translation enforces, so the two
// must change together.
std::pair<QString, OrderedJson> translation_request(const OrderedJson &review, const QList<OrderedJson> &units,
                                                    const QString &language, const OrderedJson &terms) {
    QString name;
    for (const auto &[code, label] : LANGUAGES())
        if (code == language) name = label;
    if (name.isEmpty()) throw core::ValueError(QStringLiteral("Unsupported target language: ") + language);
    const QString instruction =
        QStringList{
            QStringLiteral("Translate reviewed Japanese text from a Go (baduk) problem book into %1.").arg(name),
            QStringLiteral("Translate each numbered slot independently, in its given right-to-left Japanese "
                           "reading order."),
            QStringLiteral("The source was verified against the printed scan, but typography may be unusual."),
            QStringLiteral("Use precise Go terminology; keep move numbers, board coordinates, Latin stone "
                           "labels, problem numbers, and references attached to their original meaning."),
            QStringLiteral("Do not invent SGF, variations, missing sentences, or explanations."),
            QStringLiteral("Preserve paragraph breaks within each slot."),
            QStringLiteral("Use the supplied terminology when its meaning fits; it is advice, not a reason to "
                           "change the source."),
            QStringLiteral("Return a JSON string with exactly one object named translations, mapping every "
                           "input ID to a translated string."),
            QStringLiteral("No other keys or comments.")}
            .join(u' ');
    QList<OrderedJson> items;
    for (const OrderedJson &u : units)
        items << OrderedJson::make_object(
            {{QStringLiteral("id"), text(u, "id")}, {QStringLiteral("text"), text(u, "source_ja")}});
    return {instruction,
            OrderedJson::make_object({{QStringLiteral("book_id"), static_cast<int>(BOOK)},
                                      {QStringLiteral("pdf_page"), review.value(QStringLiteral("pdf_page"))},
                                      {QStringLiteral("source_language"), QStringLiteral("ja")},
                                      {QStringLiteral("target_language"), language},
                                      {QStringLiteral("terminology"), terms},
                                      {QStringLiteral("units"), OrderedJson::make_array(items)}})};
}

// Accepts an answer only if it is complete, and returns (ID, translation) pairs in the order of
// units, whatever order the answer used. Other keys beside translations are ignored.
QList<QPair<QString, QString>> parse_translation(const QString &response, const QList<OrderedJson> &units) {
    OrderedJson answer;
    try {
        answer = core::parse_ordered_json(response.toUtf8(), QStringLiteral("The answer"));
    } catch (const core::ValueError &) {
        throw core::ValueError(QStringLiteral("Translator returned invalid JSON"));
    }
    const OrderedJson *translations = answer.object ? answer.find(QStringLiteral("translations")) : nullptr;
    QSet<QString> ids, given;
    for (const OrderedJson &u : units) ids.insert(text(u, "id"));
    if (translations && translations->object)
        for (const auto &[key, value] : translations->members) given.insert(key);
    // Comparing the sets finds missing and extra IDs. A repeated key would vanish in the set, so
    // the number of members is compared as well.
    if (!translations || !translations->object || given != ids || given.size() != translations->members.size())
        throw core::ValueError(QStringLiteral("Translator changed the set of OCR slot IDs"));
    QList<QPair<QString, QString>> out;
    for (const OrderedJson &u : units) {
        // Can't be null: the check above has shown that every unit ID is a key of translations.
        const OrderedJson *t = translations->find(text(u, "id"));
        if (!t->scalar.isString() || t->scalar.toString().trimmed().isEmpty())
            throw core::ValueError(QStringLiteral("Translator returned an empty or invalid fragment"));
        // A source with 3 and 12 whose translation has 3 and 13 is refused. This runs for each
        // slot, so a number moved into another slot is noticed too.
        if (digit_runs(text(u, "source_ja")) != digit_runs(t->scalar.toString()))
            throw core::ValueError(QStringLiteral("Translator changed move or problem numbers in ") + text(u, "id"));
        out.append({text(u, "id"), t->scalar.toString()});
    }
    return out;
}

// Pairs units and translations by index, so both must have the same order, as parse_translation
// provides. source_sha256 is the value that run_book31 compares on the next run to decide whether
// the draft is still current.
OrderedJson make_draft(const OrderedJson &review, const QList<OrderedJson> &units, const QString &language,
                       const QList<QPair<QString, QString>> &translations, const QString &model) {
    QList<OrderedJson> items;
    for (qsizetype i = 0; i < units.size(); ++i)
        items << OrderedJson::make_object({{QStringLiteral("id"), text(units[i], "id")},
                                           {QStringLiteral("source_ja"), text(units[i], "source_ja")},
                                           {QStringLiteral("translation"), translations.value(i).second},
                                           {QStringLiteral("reviewed"), false}});
    return OrderedJson::make_object(
        {{QStringLiteral("book_id"), static_cast<int>(BOOK)},
         {QStringLiteral("pdf_page"), review.value(QStringLiteral("pdf_page"))},
         {QStringLiteral("source_language"), QStringLiteral("ja")},
         {QStringLiteral("target_language"), language},
         {QStringLiteral("jpg_sha256"), review.value(QStringLiteral("jpg_sha256"))},
         {QStringLiteral("source_sha256"), source_fingerprint(review, units)},
         {QStringLiteral("model"), model.isEmpty() ? QStringLiteral("Codex CLI default") : model},
         {QStringLiteral("status"), QStringLiteral("unreviewed")},
         {QStringLiteral("units"), OrderedJson::make_array(items)}});
}

OrderedJson read_book31_file(const QString &path) { return read_work_json(path); }
void write_book31_file(const QString &path, const OrderedJson &value) { write_work_json(path, value); }

// Page 42 gives page_0042.review.json, and its English draft page_0042.en.draft.json.
QString book31_review_path(const QString &work_dir, int page) {
    return QDir(work_dir).filePath(QStringLiteral("page_%1.review.json").arg(page, 4, 10, QLatin1Char('0')));
}

QString book31_draft_path(const QString &work_dir, int page, const QString &language) {
    return QDir(work_dir).filePath(
        QStringLiteral("page_%1.%2.draft.json").arg(page, 4, 10, QLatin1Char('0')).arg(language));
}

// Handles the pages in the given order and returns a row for each review or draft it wrote or
// found current. The arguments are checked before any file is touched. An exception ends the whole
// run and its rows are lost, but files already written remain.
QList<OrderedJson> run_book31(const QString &source, const QString &pilot_dir, const QString &work_dir,
                              const QList<int> &pages, const Book31RunOptions &options) {
    if (pages.isEmpty() || QSet<int>(pages.begin(), pages.end()).size() != pages.size())
        throw core::ValueError(QStringLiteral("Specify unique PDF page numbers"));
    if (!options.prepare && !options.translate)
        throw core::ValueError(QStringLiteral("Select --prepare or --translate"));
    for (const QString &l : options.languages)
        if (l != u"en" && l != u"uk") throw core::ValueError(QStringLiteral("Target languages must be en and/or uk"));
    const QString thesaurus = options.thesaurus.isEmpty() ? core::user_data_dir(QStringLiteral("eklo_book")) +
                                                                QStringLiteral("/book_six_language_thesaurus.json")
                                                          : options.thesaurus;
    // Created at the first draft that needs it and then shared by all pages and languages, so a
    // run with only current drafts starts no agent.
    std::unique_ptr<translator::EditorAgent> agent;
    QList<OrderedJson> rows;
    for (int page : pages) {
        const QString review_file = book31_review_path(work_dir, page);
        // An existing review is left alone, because it may hold hand corrections, and it adds no
        // row. To prepare a page again, its review file has to be moved away first.
        if (options.prepare && !QFile::exists(review_file)) {
            const QString pilot_file = QDir(pilot_dir).filePath(
                QStringLiteral("page_%1.json").arg(page, 4, 10, QLatin1Char('0')));
            if (!QFile::exists(pilot_file))
                throw core::FileNotFoundError(QStringLiteral("Run Japanese OCR pilot for PDF page %1 first").arg(page));
            const OrderedJson pilot = read_work_json(pilot_file);
            if (number(pilot, "pdf_page") != page)
                throw core::ValueError(QStringLiteral("Pilot page number does not match filename"));
            const OrderedJson review = prepare_review(pilot);
            const QString scan = review_scan(source, review);
            // Checked before the review is written, so that a reviewer never starts on text that
            // belongs to another image.
            if (!QFile::exists(scan) || file_sha256(scan) != text(review, "jpg_sha256"))
                throw core::ValueError(QStringLiteral("Page %1: source JPG changed after OCR").arg(page));
            write_work_json(review_file, review);
            rows << OrderedJson::make_object(
                {{QStringLiteral("page"), page},
                 {QStringLiteral("review"), review_file},
                 {QStringLiteral("slots"), static_cast<int>(review.value(QStringLiteral("slots")).items.size())}});
        }
        if (!options.translate) continue;
        if (!QFile::exists(review_file))
            throw core::FileNotFoundError(QStringLiteral("Prepare and review Japanese OCR on page %1 first").arg(page));
        const OrderedJson review = read_work_json(review_file);
        if (number(review, "pdf_page") != page)
            throw core::ValueError(QStringLiteral("Review page number does not match filename"));
        // With both options set, a review prepared just above stops the run here, since none of
        // its slots is marked as reviewed yet.
        const QList<OrderedJson> units = checked_source(review, review_scan(source, review));
        if (units.isEmpty()) throw core::ValueError(QStringLiteral("Page %1: all OCR slots were omitted").arg(page));
        const QString fingerprint = source_fingerprint(review, units);
        for (const QString &language : options.languages) {
            const QString draft_file = book31_draft_path(work_dir, page, language);
            std::optional<OrderedJson> old;
            if (QFile::exists(draft_file)) {
                old = read_work_json(draft_file);
                // Only the source text decides: a draft made with another model still counts as
                // current and is reported, not redone.
                if (text(*old, "source_sha256") == fingerprint) {
                    rows << OrderedJson::make_object({{QStringLiteral("page"), page},
                                                      {QStringLiteral("language"), language},
                                                      {QStringLiteral("draft"), draft_file},
                                                      {QStringLiteral("existing"), true}});
                    continue;
                }
                // Without refresh an outdated draft is an error, as it may already hold
                // corrections to the translation.
                if (!options.refresh)
                    throw core::ValueError(QStringLiteral("Page %1: reviewed Japanese source changed; archive the old "
                                                          "%2 draft first")
                                               .arg(page)
                                               .arg(language));
            }
            if (!agent)
                agent = options.make_agent ? options.make_agent(options.model)
                                           : std::make_unique<translator::CodexCliAgent>(options.model);
            const auto [instruction, payload] = translation_request(review, units, language,
                                                                    matching_terms(units, language, thesaurus));
            const QString answer = agent->call(instruction, QString::fromUtf8(payload.to_text(-1)));
            // The answer is checked in full before the old draft is touched, so a failed call or a
            // bad answer leaves that draft in place.
            const OrderedJson draft = make_draft(review, units, language, parse_translation(answer, units),
                                                 options.model);
            if (old) {
                // The archive is named after the source the old draft was made from. With a hash
                // starting 0123456789ab, page_0042.en.draft.json becomes
                // page_0042.en.draft.source_0123456789ab.json, and if that exists .2.json, .3.json
                // and so on are tried.
                const QString hash = text(*old, "source_sha256").isEmpty() ? QStringLiteral("unknown")
                                                                           : text(*old, "source_sha256").left(12);
                const QString stem = draft_file.chopped(5) + QStringLiteral(".source_") + hash;
                QString archive = stem + QStringLiteral(".json");
                for (int k = 2; QFile::exists(archive); ++k) archive = stem + QStringLiteral(".%1.json").arg(k);
                // Must come before the new draft is written, which replaces the file. QFile::copy
                // does not overwrite, and a failed copy ends the run with the old draft still
                // there.
                if (!QFile::copy(draft_file, archive))
                    throw core::OSError(QStringLiteral("Cannot archive ") + draft_file);
                QFile copy(archive);
                const QFileInfo was(draft_file);
                // Gives the archive the times of the old draft, so it still shows when that was
                // last edited. If the copy can't be opened the times are skipped, as its content
                // is already complete.
                if (copy.open(QIODevice::ReadWrite)) {
                    copy.setFileTime(was.lastModified(), QFileDevice::FileModificationTime);
                    copy.setFileTime(was.lastRead(), QFileDevice::FileAccessTime);
                }
            }
            write_work_json(draft_file, draft);
            rows << OrderedJson::make_object({{QStringLiteral("page"), page},
                                              {QStringLiteral("language"), language},
                                              {QStringLiteral("draft"), draft_file},
                                              {QStringLiteral("existing"), false}});
        }
    }
    return rows;
}

} // namespace eklo::book::workflows
