/*
 * Gets the contents entries of a book from its PDF by sending the text of chosen pages to Gemini
 * and checking what comes back. The parsed command line becomes a TocGeminiRequest; the run
 * extracts the page texts, joins them into one prompt, posts it once and passes the reply through
 * toc_items_from_answer to the output file. One list of expanded page numbers serves both the
 * extraction and the check of each entry's source page. Problems are thrown as exceptions, and the
 * file is written last, so a failed request leaves an earlier output as it was.
 */
#include "tools/toc_gemini/toc_gemini_request.h"

#include "eklo_book/editor/wud_text/toc_preview.h"
#include "eklo_core/errors.h"
#include "eklo_core/http/session.h"
#include "tools/page_markup/page_markup_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <optional>

namespace eklo::tools {

namespace wt = book::editor::wud_text;

namespace {

// The model may give a number as 12 or as "12", so both forms are read. 12.0 gives 12, while 12.5,
// "xii", null and a missing member give nothing, which lets the caller tell an unreadable number
// from a real one.
std::optional<int> whole(const QJsonValue &value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The limit keeps the value within int before the cast, as converting a double outside
        // that range is undefined behaviour.
        if (!std::isfinite(d) || d != std::trunc(d) || std::abs(d) > 1e9) return std::nullopt;
        return int(d);
    }
    if (value.isString()) {
        bool ok = false;
        const int n = value.toString().trimmed().toInt(&ok);
        return ok ? std::optional<int>(n) : std::nullopt;
    }
    return std::nullopt;
}

// The JSON text inside a ```json fence, or the text itself.
QString unfenced(const QString &answer) {
    // The pattern must cover the whole answer, and the dot has to match line breaks because the
    // JSON spans lines. With other words before or after the fence nothing matches, and the full
    // answer goes to the JSON parser, which then rejects it.
    static const QRegularExpression fence(QStringLiteral("^\\s*```[A-Za-z]*\\s*\\n(.*)\\n\\s*```\\s*$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = fence.match(answer);
    return m.hasMatch() ? m.captured(1) : answer;
}

} // namespace

TocGeminiRequest parse_toc_gemini_arguments(const QStringList &arguments) {
    TocGeminiRequest r;
    // Starts at 1 to pass over the program's name. Options come in pairs: the body takes the
    // following argument as the value whatever it looks like, so i moves by two each round. A
    // repeated option keeps its last value.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &name = arguments[i];
        if (i + 1 >= arguments.size()) throw core::ValueError(name + QStringLiteral(" needs a value."));
        const QString value = arguments[++i];
        // The two paths are stored as typed, since spaces can be part of a file name; the other
        // values are trimmed.
        if (name == QLatin1String("--pdf")) r.pdf = value;
        else if (name == QLatin1String("--pages")) r.pages = value.trimmed();
        else if (name == QLatin1String("--language")) r.language = value.trimmed().toLower();
        else if (name == QLatin1String("--model")) r.model = value.trimmed();
        else if (name == QLatin1String("--output")) r.output = value;
        else throw core::ValueError(QStringLiteral("Unknown option: ") + name);
    }
    // Testing for emptiness after the loop catches an option that was left out as well as one
    // given an empty value. The first one missing, in this order, is named.
    for (const auto &[missing, name] : {std::pair{r.pdf.isEmpty(), "--pdf"}, std::pair{r.pages.isEmpty(), "--pages"},
                                        std::pair{r.output.isEmpty(), "--output"}})
        if (missing) throw core::ValueError(QStringLiteral("Missing %1.").arg(QLatin1String(name)));
    // An option given as blanks has been trimmed to nothing by now and would overwrite the
    // struct's default, so the default is put back. Keep these two values in step with those in
    // TocGeminiRequest.
    if (r.model.isEmpty()) r.model = QStringLiteral("gemini-2.0-flash-lite");
    if (r.language.isEmpty()) r.language = QStringLiteral("ru");
    return r;
}

QString toc_gemini_prompt(const QList<TocPageText> &pages, const QString &language) {
    // The member names asked for here are the ones toc_items_from_answer looks up, so change both
    // together. The language is filled in before any page text is added, so a %1 printed in the
    // book stays as it is.
    QString text = QStringLiteral(
                       "These are the table-of-contents pages of a Go (weiqi, baduk) book, as text read from its "
                       "PDF. List every contents entry in printed order. For each give \"name\" (the title as "
                       "printed, without dot leaders or the page number, in language \"%1\"), \"num_page\" (the "
                       "printed page number as a whole number), \"level\" (1 for parts and chapters, 2 for "
                       "sections, deeper levels up to 6), \"source_pdf_page\" (the PDF page the entry is printed "
                       "on, as given below) and \"raw_line\" (the printed line). Answer only with JSON of the "
                       "form {\"items\": [...], \"warnings\": [...]}, where warnings name entries whose page "
                       "number could not be read.")
                       .arg(language);
    for (const TocPageText &page : pages)
        text += QStringLiteral("\n\n--- PDF page %1 ---\n%2").arg(page.page).arg(page.text);
    return text;
}

QJsonObject toc_gemini_body(const QString &prompt) {
    return QJsonObject{
        {"contents", QJsonArray{QJsonObject{{"role", "user"}, {"parts", QJsonArray{QJsonObject{{"text", prompt}}}}}}},
        {"generationConfig", QJsonObject{{"responseMimeType", "application/json"}, {"temperature", 0}}}};
}

TocGeminiAnswer toc_items_from_answer(const QString &answer, const QList<int> &pages) {
    QJsonParseError error;
    // The parser reports a cut-off or chatty answer through error, which becomes a ValueError.
    const QJsonDocument document = QJsonDocument::fromJson(unfenced(answer).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw core::ValueError(QStringLiteral("Gemini's answer is not JSON: %1").arg(error.errorString()));
    QJsonArray raw;
    TocGeminiAnswer out;
    if (document.isArray()) {
        raw = document.array();
    } else if (document.object().value(QStringLiteral("items")).isArray()) {
        // A missing or wrongly typed "warnings" member reads as an empty array, so only "items" is
        // required of an object. A bare list carries no warnings of its own.
        raw = document.object().value(QStringLiteral("items")).toArray();
        for (const QJsonValue &w : document.object().value(QStringLiteral("warnings")).toArray())
            if (w.isString() && !w.toString().trimmed().isEmpty()) out.warnings << w.toString().trimmed();
    } else {
        throw core::ValueError(QStringLiteral("Gemini's answer holds no \"items\" list."));
    }
    int passed_over = 0;
    for (const QJsonValue &value : raw) {
        // A list element that is not an object turns into an empty one here, so it has no name and
        // is counted as passed over instead of stopping the run.
        const QJsonObject item = value.toObject();
        const QString name = item.value(QStringLiteral("name")).toString().trimmed();
        const std::optional<int> page = whole(item.value(QStringLiteral("num_page")));
        if (name.isEmpty() || !page) {
            ++passed_over;
            continue;
        }
        // The level is only a hint and never costs an entry its place: unreadable gives 1, 0 gives
        // 1 and 9 gives 6.
        const std::optional<int> level = whole(item.value(QStringLiteral("level")));
        core::OrderedJson entry = core::OrderedJson::make_object();
        entry.set(QStringLiteral("name"), name);
        entry.set(QStringLiteral("num_page"), *page);
        entry.set(QStringLiteral("level"), std::clamp(level.value_or(1), 1, 6));
        // Guards against a page the model made up. With pages 3 and 4 sent, a source of 7 is
        // replaced by a default OrderedJson, and the entry keeps the member and its place.
        const std::optional<int> source = whole(item.value(QStringLiteral("source_pdf_page")));
        entry.set(QStringLiteral("source_pdf_page"),
                  source && pages.contains(*source) ? core::OrderedJson(*source) : core::OrderedJson());
        entry.set(QStringLiteral("raw_line"), item.value(QStringLiteral("raw_line")).toString());
        out.items << entry;
    }
    if (passed_over > 0)
        out.warnings << QStringLiteral("%1 entries without a title or a page number were left out.").arg(passed_over);
    return out;
}

int run_toc_gemini_request(const TocGeminiRequest &request, const QString &base, const QString &key,
                           const QString &password) {
    // The reader lives only in the block below, so it is gone before extract_pdf_text is given the
    // same path.
    int page_count = 0;
    {
        const book::editor::PdfDictReader reader(request.pdf, password);
        page_count = reader.page_count();
    }
    const QList<int> pages = wt::expand_toc_pages(wt::parse_toc_pages(request.pages), page_count);
    QList<TocPageText> texts;
    for (const wt::RawTocPage &page :
         wt::extract_pdf_text(request.pdf, pages, password, false, false, request.language))
        texts.append({page.page, page.text});

    core::http::SessionOptions options;
    options.timeout = 170; // the generator stops the program at 180 s
    // A second attempt of up to 170 s would run past the 180 s at which the program is stopped.
    options.retries = 0;
    core::http::Session session(options);
    // Trailing slashes are cut so that joining "/models/" never makes a double slash.
    QString root = base;
    while (root.endsWith(QLatin1Char('/'))) root.chop(1);
    const QString url = root + QStringLiteral("/models/") + request.model + QStringLiteral(":generateContent");
    const core::http::Response r = session.post(
        url, core::http::RequestBody::json(toc_gemini_body(toc_gemini_prompt(texts, request.language))),
        core::http::RequestOptions().with_header("x-goog-api-key", key.toUtf8()));
    // Only the first 500 bytes of the body are quoted, which keeps a long error page out of the
    // message.
    if (!r.ok())
        throw core::RuntimeError(QStringLiteral("Gemini: request failed (HTTP %1): %2")
                                     .arg(r.status)
                                     .arg(QString::fromUtf8(r.body.left(500))));
    const TocGeminiAnswer answer = toc_items_from_answer(answer_text(r.json().toObject()), pages);

    QStringList page_texts;
    for (const int page : pages) page_texts << QString::number(page);
    QList<core::OrderedJson> warnings;
    for (const QString &w : answer.warnings) warnings << w;
    // "pages" records the request's own text, such as 3-4, not the expanded list.
    const core::OrderedJson out = core::OrderedJson::make_object(
        {{QStringLiteral("gemini"),
          core::OrderedJson::make_object({{QStringLiteral("model"), request.model},
                                          {QStringLiteral("pages"), request.pages},
                                          {QStringLiteral("language"), request.language},
                                          {QStringLiteral("items"), core::OrderedJson::make_array(answer.items)}})},
         {QStringLiteral("warnings"), core::OrderedJson::make_array(warnings)}});
    // commit() comes last in the chain, so it is reached only after a successful open and write;
    // until then the older file stays in place. An answer with no entries is still written, and 0
    // is returned.
    QSaveFile save(request.output);
    if (!save.open(QIODevice::WriteOnly) || save.write(out.to_text(2) + '\n') < 0 || !save.commit())
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(request.output, save.errorString()));
    return int(answer.items.size());
}

} // namespace eklo::tools
