/*
 * Sends a picture of a Go diagram with a prompt to a chat-completions service and turns the JSON
 * in the reply into SGF text. Both analyse methods build a prompt, pass it through `complete` and
 * hand the reply to `parse_model_json`; `to_sgf` is a separate step that needs no network. Points
 * keep the model's convention, a column letter and a row from the bottom, until `point_of`
 * converts them. A reply that cannot be read as a whole throws, while a single unreadable stone,
 * mark or move is left out of the SGF.
 */
#include "eklo_recognition/diagram_to_sgf.h"

#include "eklo_core/errors.h"
#include "eklo_core/http/session.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_recognition/markup_utils.h"
#include "eklo_shared/go/column_letters.h"
#include "eklo_shared/sgf/sgf_points.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace eklo::recognition {

namespace {
const auto log = core::get_logger(QStringLiteral("eklo_recognition.diagram_to_sgf"));

// Goes by the file name's suffix alone, in any case; a suffix not listed here is announced as PNG.
QString mime_of(const QString &path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"jpg" || suffix == u"jpeg") return QStringLiteral("image/jpeg");
    if (suffix == u"webp") return QStringLiteral("image/webp");
    return QStringLiteral("image/png");
}

// SGF counts rows from the top, so the row is flipped. On a 19 board x "D", y 4 gives column 4 and
// row 4, hence the 0-based pair (3, 15). Empty text means the point is off the board or
// unreadable, and callers skip such an entry.
QString point_of(const QJsonObject &o, int size) {
    const int col = column_of_letter(o.value(QStringLiteral("x")).toString());
    const QJsonValue yv = o.value(QStringLiteral("y"));
    // Models write the row as 16 or as "16". Text that is no number, a fraction or a missing value
    // reads as 0, which the range check below rejects.
    const int row = yv.isString() ? yv.toString().toInt() : yv.toInt();
    if (col < 1 || col > size || row < 1 || row > size) return {};
    return shared::sgf::point_text(col - 1, size - row);
}

// The first letter decides, so "b", "Black" and " BLACK" all give "B". Anything else gives empty
// text: a set-up stone is then dropped, a move gets its colour from the one before.
QString colour_of(const QJsonValue &v) {
    const QString c = v.toString().trimmed().toUpper();
    if (c.startsWith(u'B')) return QStringLiteral("B");
    if (c.startsWith(u'W')) return QStringLiteral("W");
    return {};
}
} // namespace

int column_of_letter(const QString &letter) { return go::column_of_letter(letter); }

// Uses the same keys that `from_json` reads, so the two must be changed together.
QJsonObject DiagramData::to_json() const {
    return {{QStringLiteral("board_size"), board_size},
            {QStringLiteral("stones"), stones},
            {QStringLiteral("moves"), moves},
            {QStringLiteral("marks"), marks},
            {QStringLiteral("labels"), labels}};
}

// Only a value that is no object is refused. A missing list, or one of another type, becomes an
// empty array, and a missing board size becomes 19.
DiagramData DiagramData::from_json(const QJsonValue &value) {
    if (!value.isObject()) throw core::RuntimeError(QStringLiteral("LLM returned no diagram object"));
    const QJsonObject o = value.toObject();
    DiagramData d;
    d.board_size = o.value(QStringLiteral("board_size")).toInt(19);
    d.stones = o.value(QStringLiteral("stones")).toArray();
    d.moves = o.value(QStringLiteral("moves")).toArray();
    d.marks = o.value(QStringLiteral("marks")).toArray();
    d.labels = o.value(QStringLiteral("labels")).toArray();
    return d;
}

// Tries the strictest reading first and falls through to a looser one whenever the text does not
// parse to an object; a bare JSON array is refused at every stage.
QJsonObject parse_model_json(const QString &answer) {
    auto parse = [](const QString &text) -> std::optional<QJsonObject> {
        const QJsonDocument doc = QJsonDocument::fromJson(text.trimmed().toUtf8());
        if (doc.isObject()) return doc.object();
        return std::nullopt;
    };
    if (auto o = parse(answer)) return *o;
    // The lazy group ends at the first closing fence, and the "json" tag after the opening one is
    // optional.
    static const QRegularExpression fence(QStringLiteral("```(?:json)?\\s*([\\s\\S]*?)```"));
    const auto m = fence.match(answer);
    if (m.hasMatch())
        if (auto o = parse(m.captured(1))) return *o;
    // Runs from the first opening brace to the last closing one, so nested objects stay whole: in
    // `ok {"a":{"b":1}} end` a is 3 and b is 15, and the 13 characters between them, both
    // included, are parsed.
    const qsizetype a = answer.indexOf(u'{'), b = answer.lastIndexOf(u'}');
    if (a >= 0 && b > a)
        if (auto o = parse(answer.mid(a, b - a + 1))) return *o;
    throw core::RuntimeError(QStringLiteral("Model answer is not a JSON object: %1").arg(answer.left(200)));
}

DiagramRecognizer::DiagramRecognizer(QString model_, QString base_url_)
    : model(std::move(model_)), base_url(std::move(base_url_)) {
    // Trailing slashes go because `complete` appends a path that starts with one. A `base_url`
    // assigned after construction does not pass through here and has to come without them.
    if (base_url.isEmpty()) base_url = OPENROUTER_BASE_URL;
    while (base_url.endsWith(u'/')) base_url.chop(1);
    if (model.isEmpty()) model = OPENROUTER_DEFAULT_MODEL;
}

// Worked out from the present `base_url` at each call, so changing that field also changes which
// key is looked up.
QString DiagramRecognizer::key_variable() const {
    return base_url.contains(QStringLiteral("nvidia"), Qt::CaseInsensitive) ? NVIDIA_KEY_ENV : OPENROUTER_KEY_ENV;
}

// Blocks the calling thread until an answer, a refusal or the deadline, sleeping between attempts.
QString DiagramRecognizer::complete(const QString &prompt, const QString &image_path) {
    const QString variable = key_variable();
    // Trimmed so that a stray newline in the variable does not end up in the authorization header;
    // a value of blanks alone counts as no key.
    const QString key = qEnvironmentVariable(variable.toUtf8().constData()).trimmed();
    if (key.isEmpty())
        throw core::RuntimeError(
            QStringLiteral("No service key: set %1 before recognising with %2").arg(variable, model));
    const QByteArray image = core::read_file_bytes(image_path);
    // The picture travels inside the request body as a data URL; base64 makes it about a third
    // larger than the file.
    const QString data_url = QStringLiteral("data:%1;base64,%2")
                                 .arg(mime_of(image_path), QString::fromLatin1(image.toBase64()));
    const QJsonObject body{
        {QStringLiteral("model"), model},
        {QStringLiteral("temperature"), 0},
        {QStringLiteral("messages"),
         QJsonArray{QJsonObject{
             {QStringLiteral("role"), QStringLiteral("user")},
             {QStringLiteral("content"),
              QJsonArray{
                  QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), prompt}},
                  QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                              {QStringLiteral("image_url"), QJsonObject{{QStringLiteral("url"), data_url}}}}}}}}}};
    core::http::SessionOptions options;
    options.timeout = timeout;
    // Connecting may take 15 s at most, and less when the whole call is allowed less: a timeout of
    // 5 gives 5.
    options.connect_timeout = std::min(timeout, 15.0);
    options.retries = 1;
    core::http::Session session(options);
    session.set_bearer_token(key);
    const QString url = base_url + QStringLiteral("/chat/completions");
    // Doubles after each wait: with the defaults the waits are 1, 2 and 4 s unless the service
    // asks for longer ones.
    double delay = backoff_seconds;
    // The limit holds for the whole call, retries and their waits included: a caller that gave up
    // after it never gets a late answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    const auto remaining = [&deadline] {
        return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    };
    // Leaves only by a return or a throw. `attempt` counts from 0, so `max_retries` of 3 allows
    // four requests.
    for (int attempt = 0;; ++attempt) {
        // Each attempt gets only what is left of the limit: if the first of 120 s fails after 20 s
        // and 1 s is waited, the next may take about 99 s.
        const double left = remaining();
        if (left <= 0)
            throw core::TimeoutError(QStringLiteral("Recognition service did not answer within %1 s").arg(timeout));
        const core::http::Response r = session.post(url, core::http::RequestBody::json(body),
                                                    core::http::RequestOptions().with_timeout(left));
        if (r.ok()) {
            const QJsonObject answer = r.json().toObject();
            const QJsonArray choices = answer.value(QStringLiteral("choices")).toArray();
            // A missing or mistyped level reads as an empty object or an undefined value, so a
            // successful status with some other body ends in the error below.
            const QJsonValue content = choices.isEmpty() ? QJsonValue()
                                                         : choices.first()
                                                               .toObject()
                                                               .value(QStringLiteral("message"))
                                                               .toObject()
                                                               .value(QStringLiteral("content"));
            if (!content.isString())
                throw core::RuntimeError(QStringLiteral("Recognition service answered without a message"));
            return content.toString();
        }
        // Only "too many requests" and server errors may pass with time; a 401, say, would fail
        // the same way again and is reported at once.
        const bool retry = (r.status == 429 || r.status >= 500) && attempt < max_retries;
        if (!retry) {
            // The service's own words, never the request (it holds the key in its headers only).
            throw core::RuntimeError(QStringLiteral("Recognition service answered %1: %2")
                                         .arg(r.status)
                                         .arg(QString::fromUtf8(r.body.left(300)).simplified()));
        }
        bool ok = false;
        // The header may also hold an HTTP date, which does not convert; `ok` then stays false and
        // the own delay is used.
        const double after = QString::fromLatin1(r.header("Retry-After")).toDouble(&ok);
        // The longer of the service's wish and the own delay, capped at 30 s. With a delay of 2, a
        // header of 10 gives 10, 0 gives 2 and 60 gives 30.
        const double wait = std::min(30.0, ok && after >= 0 ? std::max(after, delay) : delay);
        // Gives up now instead of sleeping through the rest of the limit with no time left to ask
        // again.
        if (wait >= remaining())
            throw core::TimeoutError(QStringLiteral("Recognition service answered %1 and no retry fits within %2 s")
                                         .arg(r.status)
                                         .arg(timeout));
        log.info(QStringLiteral("Recognition service answered %1; retrying in %2 s").arg(r.status).arg(wait));
        QThread::msleep(static_cast<unsigned long>(wait * 1000));
        delay *= 2;
    }
}

DiagramData DiagramRecognizer::analyze_diagram(const QString &image_path, int board_size,
                                               const QVariantMap &recognition_profile, const QString &diagram_role) {
    const QString content = recognition_profile.value(QStringLiteral("content_type")).toString();
    // The first `arg` call fills the role and the optional content hint, the second puts the board
    // size into both places of %3.
    const QString prompt =
        QStringLiteral(
            "The image shows a Go diagram from a book (role: %1%2). Read every stone, numbered stone, mark and "
            "letter. Coordinates: x is a column letter A-T without I counted from the left edge of a %3x%3 board, y "
            "a row number counted from the bottom edge; place a corner or side fragment where its board edges show. "
            "Answer with one JSON object only: {\"stones\": [{\"x\": \"D\", \"y\": 4, \"color\": \"B\"}], "
            "\"moves\": [{\"x\": \"Q\", \"y\": 16, \"number\": 1, \"color\": \"W\"}], \"marks\": [{\"x\": \"C\", "
            "\"y\": 3, \"type\": \"triangle\"}], \"labels\": [{\"x\": \"E\", \"y\": 5, \"text\": \"A\"}]}. Numbered "
            "stones go to moves, not to stones.")
            .arg(diagram_role, content.isEmpty() ? QString() : QStringLiteral(", content: ") + content)
            .arg(board_size);
    DiagramData d = DiagramData::from_json(parse_model_json(complete(prompt, image_path)));
    // The prompt asks for no board size, so `from_json` would normally leave 19 here. The caller's
    // size replaces it, as `to_sgf` needs it to flip the rows.
    d.board_size = board_size;
    return d;
}

QJsonObject DiagramRecognizer::analyze_variation_labels(const QString &image_path, QSize grid_size,
                                                        const QJsonArray &static_stones, const QVariantMap &,
                                                        QSize image_size, const QString &label_focus) {
    // Any other focus, the default "all" included, asks for both kinds.
    const QString focus = label_focus == u"digits"    ? QStringLiteral("Read only move numbers.")
                          : label_focus == u"letters" ? QStringLiteral("Read only letters.")
                                                      : QStringLiteral("Read move numbers and letters.");
    // The stones' JSON and the focus go in together in the last `arg` call, so a percent sign
    // inside the stones is not taken for a placeholder. An invalid image size, the default, leaves
    // the pixel remark out.
    const QString prompt =
        QStringLiteral(
            "The image shows a Go diagram cut to its grid of %1 columns and %2 rows%3. The set-up stones are already "
            "known: %4. %5 Give each one's grid cell, x from 1 at the left and y from 1 at the top. Answer with one "
            "JSON object only: {\"labels\": [{\"text\": \"1\", \"x\": 3, \"y\": 4}]}.")
            .arg(grid_size.width())
            .arg(grid_size.height())
            .arg(image_size.isValid()
                     ? QStringLiteral(" (%1x%2 pixels)").arg(image_size.width()).arg(image_size.height())
                     : QString())
            .arg(QString::fromUtf8(QJsonDocument(static_stones).toJson(QJsonDocument::Compact)), focus);
    QJsonObject answer = parse_model_json(complete(prompt, image_path));
    // Callers can rely on `labels` being an array; other keys of the answer are passed on as they
    // came.
    if (!answer.value(QStringLiteral("labels")).isArray()) answer.insert(QStringLiteral("labels"), QJsonArray());
    return answer;
}

QString DiagramRecognizer::to_sgf(const DiagramData &data, const QVariantMap &game_info) const {
    // A size of 0 becomes 2 and one of 40 becomes 25; points outside the clamped board are then
    // dropped by `point_of`.
    const int size = std::clamp(data.board_size, 2, 25);
    QString sgf = QStringLiteral("(;GM[1]FF[4]CA[UTF-8]AP[Eklo]SZ[%1]").arg(size);
    for (auto it = game_info.begin(); it != game_info.end(); ++it) {
        const QString k = it.key().toLower();
        const QString prop = k == u"comment" ? QStringLiteral("C") : k == u"name" ? QStringLiteral("GN") : QString();
        // Escaping matters because a bare closing bracket in the text would end the property
        // early.
        if (!prop.isEmpty()) sgf += prop + u'[' + escape_sgf_text(it.value().toString()) + u']';
    }
    QStringList black, white;
    for (const QJsonValue &v : data.stones) {
        const QString p = point_of(v.toObject(), size);
        const QString c = colour_of(v.toObject().value(QStringLiteral("color")));
        if (p.isEmpty() || c.isEmpty()) continue;
        (c == u"B" ? black : white) << p;
    }
    // SGF does not allow a point twice in one set-up list.
    black.removeDuplicates();
    white.removeDuplicates();
    // Points "dd" and "pp" become AB[dd][pp]. An empty list writes no property at all.
    if (!black.isEmpty()) sgf += QStringLiteral("AB[") + black.join(QStringLiteral("][")) + u']';
    if (!white.isEmpty()) sgf += QStringLiteral("AW[") + white.join(QStringLiteral("][")) + u']';
    // Keyed by 1-based column and row from the top, so D4 on a 19 board is (4, 16). Labels are
    // entered after the marks and replace a mark on the same point.
    PointTexts marks;
    for (const QJsonValue &v : data.marks) {
        const QString p = point_of(v.toObject(), size);
        if (!p.isEmpty())
            marks[{shared::sgf::letter_index(p[0]) + 1, shared::sgf::letter_index(p[1]) + 1}] =
                v.toObject().value(QStringLiteral("type")).toString();
    }
    for (const QJsonValue &v : data.labels) {
        const QString p = point_of(v.toObject(), size);
        const QString text = v.toObject().value(QStringLiteral("text")).toString().trimmed();
        if (!p.isEmpty() && !text.isEmpty())
            marks[{shared::sgf::letter_index(p[0]) + 1, shared::sgf::letter_index(p[1]) + 1}] = text;
    }
    sgf += sgf_markup_properties(marks, [](int x, int y) { return shared::sgf::point_text(x - 1, y - 1); });
    std::vector<std::pair<int, QJsonObject>> moves;
    for (const QJsonValue &v : data.moves) {
        const QJsonObject o = v.toObject();
        const QJsonValue n = o.value(QStringLiteral("number"));
        moves.emplace_back(n.isString() ? n.toString().toInt() : n.toInt(), o);
    }
    // Stable, so moves with equal numbers, or with none (read as 0), keep the order of the answer.
    std::stable_sort(moves.begin(), moves.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Still in the root node: a diagram whose lowest number is 51 gets MN[51], so that numbering
    // does not start from 1.
    if (!moves.empty() && moves.front().first > 1) sgf += QStringLiteral("MN[%1]").arg(moves.front().first);
    // Starting from white makes a first move without a colour black.
    QString last = QStringLiteral("W");
    for (const auto &[number, o] : moves) {
        const QString p = point_of(o, size);
        QString c = colour_of(o.value(QStringLiteral("color")));
        if (c.isEmpty()) c = last == u"B" ? QStringLiteral("W") : QStringLiteral("B");
        if (p.isEmpty()) continue;
        sgf += QStringLiteral(";%1[%2]").arg(c, p);
        // Set only for moves written out: one with an unreadable point does not change whose turn
        // comes next.
        last = c;
    }
    return sgf + u')';
}

} // namespace eklo::recognition
