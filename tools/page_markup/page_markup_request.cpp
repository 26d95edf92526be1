/*
 * Turns a checked command line into one HTTP request and the model's reply into a JSON file of
 * pixel boxes. The run reads and decodes the image first, posts prompt and image together, takes
 * the answer's text out of the reply, scales its boxes by the decoded image's size and writes the
 * file last. Each step throws on failure, so a run that fails before the writing leaves the output
 * path untouched. No state is kept between calls.
 */
#include "tools/page_markup/page_markup_request.h"

#include "eklo_core/errors.h"
#include "eklo_core/http/session.h"
#include "eklo_core/stored_files.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace eklo::tools {

namespace {

// The whole text has to be a number that fits an int: "two", an empty value and "3x" all end in
// the error, which quotes the option and the text.
int whole_number(const QString &text, const QString &name) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("%1 must be a whole number, not \"%2\".").arg(name, text));
    return value;
}

} // namespace

PageMarkupRequest parse_page_markup_arguments(const QStringList &arguments) {
    PageMarkupRequest r;
    // Options come in name and value pairs after the program's name, and the inner ++i steps over
    // the value. A name in last place is refused before it is looked up, and an option given twice
    // keeps its last value.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &name = arguments[i];
        if (i + 1 >= arguments.size()) throw core::ValueError(name + QStringLiteral(" needs a value."));
        const QString value = arguments[++i];
        if (name == QLatin1String("--image")) r.image_path = value;
        else if (name == QLatin1String("--page")) r.page = whole_number(value, name);
        else if (name == QLatin1String("--model")) r.model = value.trimmed();
        else if (name == QLatin1String("--output")) r.output_path = value;
        else if (name == QLatin1String("--expected-count")) r.expected_count = whole_number(value, name);
        else throw core::ValueError(QStringLiteral("Unknown option: ") + name);
    }
    // The order of the pairs decides which missing option is reported when several are: image,
    // then output, then model. A model of blanks only was trimmed to nothing above and counts as
    // missing.
    for (const auto &[given, name] :
         {std::pair{r.image_path.isEmpty(), "--image"}, std::pair{r.output_path.isEmpty(), "--output"},
          std::pair{r.model.isEmpty(), "--model"}})
        if (given) throw core::ValueError(QStringLiteral("Missing %1.").arg(QLatin1String(name)));
    // This also catches a command line without --page, since the field starts at 0. The expected
    // count may stay at its 0, which leaves the sentence about the number of diagrams out of the
    // prompt.
    if (r.page < 1) throw core::ValueError(QStringLiteral("--page must be 1 or more."));
    if (r.expected_count < 0) throw core::ValueError(QStringLiteral("--expected-count must be 0 or more."));
    return r;
}

QString page_markup_prompt(int page, int expected_count) {
    QString text = QStringLiteral(
                       "This image is page %1 of a Go (weiqi, baduk) book. Find every printed Go board diagram on "
                       "it: a grid of lines with black and white stones, including its edge lines and the stones "
                       "on them, but not captions, problem numbers or running text.")
                       .arg(page);
    if (expected_count > 0) text += QStringLiteral(" The page holds %1 diagrams.").arg(expected_count);
    text += QStringLiteral(
        " Answer only with JSON of the form {\"diagrams\": [{\"box_2d\": [ymin, xmin, ymax, xmax]}]}, "
        "coordinates in thousandths of the image height and width, diagrams in reading order. "
        "Answer {\"diagrams\": []} when the page has none.");
    return text;
}

// The instruction is the first part and the image the second. Base64 is plain ASCII, so fromLatin1
// carries it into the JSON string unchanged.
QJsonObject page_markup_body(const QString &prompt, const QByteArray &png) {
    const QJsonObject image{
        {"inline_data", QJsonObject{{"mime_type", "image/png"}, {"data", QString::fromLatin1(png.toBase64())}}}};
    return QJsonObject{
        {"contents",
         QJsonArray{QJsonObject{{"role", "user"}, {"parts", QJsonArray{QJsonObject{{"text", prompt}}, image}}}}},
        {"generationConfig", QJsonObject{{"responseMimeType", "application/json"}, {"temperature", 0}}}};
}

QList<QRectF> boxes_from_answer(const QString &answer, const QSize &size) {
    QString text = answer.trimmed();
    // A fenced block is what models often send even when asked for bare JSON.
    if (text.startsWith(QLatin1String("```"))) {
        // Drops the opening fence with its language word, as in "```json". Without a line break
        // indexOf gives -1, so mid(0) keeps the text whole and the JSON parser refuses it.
        text = text.mid(text.indexOf(QLatin1Char('\n')) + 1);
        if (text.endsWith(QLatin1String("```"))) text.chop(3);
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw core::ValueError(QStringLiteral("Gemini's answer is not JSON: ") + error.errorString());
    QJsonArray list;
    if (doc.isArray()) list = doc.array();
    else if (doc.object().value("diagrams").isArray()) list = doc.object().value("diagrams").toArray();
    else throw core::ValueError(QStringLiteral("Gemini's answer holds no \"diagrams\" list."));
    QList<QRectF> boxes;
    for (const QJsonValue &entry : list) {
        const QJsonArray b = entry.toObject().value("box_2d").toArray();
        // A missing or differently typed box_2d becomes an empty array here, so one bad entry is
        // passed over and the others are kept.
        if (b.size() != 4) continue;
        double v[4];
        bool numbers = true;
        for (int i = 0; i < 4; ++i) {
            numbers = numbers && b[i].isDouble() && std::isfinite(b[i].toDouble());
            v[i] = std::clamp(b[i].toDouble(), 0.0, 1000.0);
        }
        if (!numbers) continue;
        // Taking the smaller and larger value lets corners come in either order. On an image 1000
        // wide and 2000 high, [900, -5, 1200, 10] is clamped to [900, 0, 1000, 10] and gives x 0,
        // y 1800, width 10, height 200.
        const double y0 = std::min(v[0], v[2]) * size.height() / 1000.0,
                     y1 = std::max(v[0], v[2]) * size.height() / 1000.0;
        const double x0 = std::min(v[1], v[3]) * size.width() / 1000.0,
                     x1 = std::max(v[1], v[3]) * size.width() / 1000.0;
        boxes << QRectF(std::round(x0), std::round(y0), std::round(x1 - x0), std::round(y1 - y0));
    }
    return boxes;
}

// Only the first candidate is read, and its text parts are joined in order. An answer cut short by
// a limit has a finish reason other than STOP and is refused even if it has text; a STOP with
// blank text is refused too.
QString answer_text(const QJsonObject &reply) {
    const QJsonArray candidates = reply.value("candidates").toArray();
    if (candidates.isEmpty())
        throw core::RuntimeError(QStringLiteral("Gemini returned no candidate (the request may have been blocked)."));
    const QJsonObject candidate = candidates[0].toObject();
    QString text;
    for (const QJsonValue &part : candidate.value("content").toObject().value("parts").toArray())
        if (!part.toObject().value("thought").toBool()) text += part.toObject().value("text").toString();
    if (candidate.value("finishReason").toString() != QLatin1String("STOP") || text.trimmed().isEmpty())
        throw core::RuntimeError(QStringLiteral("Gemini did not finish an answer (finish reason: %1).")
                                     .arg(candidate.value("finishReason").toString()));
    return text;
}

QList<QRectF> run_page_markup_request(const PageMarkupRequest &request, const QString &base, const QString &key) {
    // The service takes a request of at most some tens of megabytes.
    constexpr qint64 MAX_IMAGE_BYTES = 64LL << 20;
    QByteArray png;
    try {
        png = core::read_file_bytes(request.image_path, MAX_IMAGE_BYTES);
    } catch (const core::Error &e) {
        throw core::OSError(QStringLiteral("Cannot read the page image %1: %2").arg(request.image_path, e.message()));
    }
    // The image is decoded here for its pixel size, which the boxes are scaled by; an unreadable
    // one ends the run before a request is made.
    QImage image;
    if (!image.loadFromData(png))
        throw core::ValueError(QStringLiteral("The page image is not a readable image: ") + request.image_path);

    core::http::SessionOptions options;
    options.timeout = 200; // the editor stops the whole run at 240 s
    // A second try after a 200 s timeout could end at 400 s, past the editor's 240 s.
    options.retries = 0;
    core::http::Session session(options);
    QString root = base;
    while (root.endsWith(QLatin1Char('/'))) root.chop(1);
    const QString url = root + QStringLiteral("/models/") + request.model + QStringLiteral(":generateContent");
    const core::http::Response r = session.post(
        url,
        core::http::RequestBody::json(page_markup_body(page_markup_prompt(request.page, request.expected_count), png)),
        core::http::RequestOptions().with_header("x-goog-api-key", key.toUtf8()));
    // The body is put in by the last arg call, so a "%1" inside it is not taken for a placeholder.
    // Its first 500 bytes are enough to show the service's reason.
    if (!r.ok())
        throw core::RuntimeError(QStringLiteral("Gemini: request failed (HTTP %1): %2")
                                     .arg(r.status)
                                     .arg(QString::fromUtf8(r.body.left(500))));
    const QJsonValue reply = r.json();
    const QList<QRectF> boxes = boxes_from_answer(answer_text(reply.toObject()), image.size());

    QJsonArray diagrams;
    for (const QRectF &b : boxes)
        diagrams.append(QJsonObject{{"x", b.x()}, {"y", b.y()}, {"w", b.width()}, {"h", b.height()}});
    // The image's size goes in beside the boxes because their pixel values mean something only
    // against it.
    const QJsonObject out{{"page", request.page},
                          {"model", request.model},
                          {"image_width", image.width()},
                          {"image_height", image.height()},
                          {"diagrams", diagrams}};
    // The target is replaced only by commit, which runs after open and write have succeeded. When
    // one of them fails, an earlier file at that path stays as it was.
    QSaveFile save(request.output_path);
    if (!save.open(QIODevice::WriteOnly) || save.write(QJsonDocument(out).toJson(QJsonDocument::Indented)) < 0 ||
        !save.commit())
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(request.output_path, save.errorString()));
    return boxes;
}

} // namespace eklo::tools
