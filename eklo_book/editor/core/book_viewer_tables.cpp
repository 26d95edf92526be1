/*
 * Supplies the bookshelf file path, the option and model lists for recognition, and small text
 * helpers. The option lists double as lookup tables: a label from a list is turned back into its
 * code by a linear search for the identical text. The path and the lists are function-local
 * statics, built on the first call and returned by reference for the rest of the program.
 */
#include "eklo_book/editor/core/book_viewer_tables.h"

#include "eklo_book/shell/book_list.h"
#include "eklo_core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdlib>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

} // namespace

// Tries the active profile first and drops to the fixed file name at the end whenever a step
// fails, so the caller gets a path in every case.
QString _get_db_path_from_profile(const QString &project_dir) {
    const QString project = project_dir.isEmpty() ? project_folder() : project_dir;
    const QString package = QDir(project).filePath(QStringLiteral("eklo_book"));
    const QString profiles = QDir(project).filePath(QStringLiteral("db_profiles.json"));
    if (QFileInfo::exists(profiles)) {
        QFile file(profiles);
        // Starts out as NoError, so a file that could not be opened has to be recognised by
        // isOpen(), which is therefore tested first when the reason is chosen.
        QJsonParseError error{};
        QJsonDocument doc;
        if (file.open(QIODevice::ReadOnly)) doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (!file.isOpen() || error.error != QJsonParseError::NoError || !doc.isObject()) {
            const QString reason = !file.isOpen()                            ? file.errorString()
                                   : error.error != QJsonParseError::NoError ? error.errorString()
                                                                             : QStringLiteral("not a JSON object");
            log().warning(QStringLiteral("Failed to load database path from profile: ") + reason);
        } else {
            // Missing or mistyped keys read as empty strings or objects. A valid JSON object
            // without a usable SQLite profile therefore leads to the fallback without a warning.
            const QString active = doc.object().value("active_profile").toString();
            if (!active.isEmpty()) {
                const QJsonObject entry = doc.object().value("profiles").toObject().value(active).toObject();
                const QString path = entry.value("sqlite_path").toString();
                if (entry.value("db_type").toString() == QLatin1String("sqlite") && !path.isEmpty() &&
                    QFileInfo::exists(path))
                    return path;
            }
        }
    }
    // The existence of this file is not tested, so callers must be ready for a path with nothing
    // behind it.
    return QFileInfo(QDir(package).filePath(QStringLiteral("Eklo_Bookshelf.sqlite"))).absoluteFilePath();
}

// A change of the active profile after the first call is not seen until the program restarts.
const QString &DB_PATH() {
    static const QString path = _get_db_path_from_profile();
    return path;
}

// The labels are also the keys of recognition_content_mode(), so they must stay unique, and code
// that holds a label must change along with it.
const QList<QPair<QString, std::optional<QString>>> &RECOGNITION_CONTENT_MODE_OPTIONS() {
    static const QList<QPair<QString, std::optional<QString>>> options = {
        {QStringLiteral("Use profile setting"), std::nullopt},
        {QStringLiteral("Auto"), QStringLiteral("auto")},
        {QStringLiteral("1 - Stones only"), QStringLiteral("stones_only")},
        {QStringLiteral("2 - Stones + numbers"), QStringLiteral("numbered")},
        {QStringLiteral("3 - Stones + letters/marks"), QStringLiteral("marked")},
        {QStringLiteral("4 - Full"), QStringLiteral("full")},
    };
    return options;
}

// The comparison is exact, including case: "4 - Full" gives "full", while "4 - full" gives
// nothing.
std::optional<QString> recognition_content_mode(const QString &label) {
    for (const auto &option : RECOGNITION_CONTENT_MODE_OPTIONS()) {
        if (option.first == label) return option.second;
    }
    return std::nullopt;
}

// Unlike the content modes, the profile row has a code of its own here, which is also what an
// unknown label gets.
const QList<QPair<QString, QString>> &RECOGNITION_STATIC_SOURCE_OPTIONS() {
    static const QList<QPair<QString, QString>> options = {
        {QStringLiteral("Use profile setting"), QStringLiteral("profile")},
        {QStringLiteral("Recognize static stones from image"), QStringLiteral("recognize")},
        {QStringLiteral("Use existing Variant 0"), QStringLiteral("variant0")},
        {QStringLiteral("Use linked task / position"), QStringLiteral("linked")},
        {QStringLiteral("First diagram = setup for this series"), QStringLiteral("sequence")},
        {QStringLiteral("Ask for each diagram"), QStringLiteral("ask")},
    };
    return options;
}

QString recognition_static_source(const QString &label) {
    for (const auto &option : RECOGNITION_STATIC_SOURCE_OPTIONS()) {
        if (option.first == label) return option.second;
    }
    return QStringLiteral("profile");
}

const QStringList &OPENROUTER_RECOGNITION_MODELS() {
    static const QStringList models = {
        QStringLiteral("google/gemini-3.6-flash"),
        QStringLiteral("mistralai/mistral-medium-3-5"),
        QStringLiteral("openai/gpt-5.4-mini"),
        QStringLiteral("openai/gpt-5.4"),
        QStringLiteral("qwen/qwen3-vl-235b-a22b-instruct"),
        QStringLiteral("google/gemini-2.5-pro"),
        QStringLiteral("anthropic/claude-sonnet-5"),
    };
    return models;
}

// The header names the default model in a constant of its own; it has to remain one of these
// entries.
const QStringList &CODEX_RECOGNITION_MODELS() {
    static const QStringList models = {QStringLiteral("gpt-5.6-luna"), QStringLiteral("gpt-5.4")};
    return models;
}

// The last two digits are tested for 11 to 14 before the last digit alone, since those numbers
// take the "many" form. So 111 leaves 11 and gives many, 122 leaves 22 and then 2 and gives few,
// and 0 gives many. The sign is ignored for the form but printed.
QString russian_count(qint64 n, const QString &one, const QString &few, const QString &many) {
    const qint64 tens = std::abs(n) % 100;
    const qint64 last = tens % 10;
    const QString &form = tens >= 11 && tens <= 14 ? many : last == 1 ? one : last >= 2 && last <= 4 ? few : many;
    return QString::number(n) + QLatin1Char(' ') + form;
}

QString diagram_count_text(qint64 n) {
    return russian_count(n, QStringLiteral("диаграмма"), QStringLiteral("диаграммы"), QStringLiteral("диаграмм"));
}

QString _diagram_text_for_position(const QString &content, int position) {
    if (content.isEmpty()) return {};
    static const QRegularExpression token(QStringLiteral("@DIAGRAM(\\d+):[^@]+@"),
                                          QRegularExpression::CaseInsensitiveOption);
    // All tokens are collected first because a text ends where the next token starts, whatever
    // that token's number.
    QList<QRegularExpressionMatch> matches;
    for (auto it = token.globalMatch(content); it.hasNext();) matches.append(it.next());
    for (qsizetype k = 0; k < matches.size(); ++k) {
        bool ok = false;
        const int number = matches[k].captured(1).toInt(&ok);
        // A number too large for int cannot match, but its token still ends the text before it.
        if (!ok || number != position) continue;
        const qsizetype start = matches[k].capturedEnd(0);
        const qsizetype end = k + 1 < matches.size() ? matches[k + 1].capturedStart(0) : content.size();
        // In "@DIAGRAM1:a@ Black @DIAGRAM2:b@ White", position 1 gives "Black" and position 2, the
        // last token, runs to the end and gives "White". The result is also empty when nothing but
        // blanks follows the token.
        return content.mid(start, end - start).trimmed();
    }
    return {};
}

// The three fields change together: an old reference or save target left in place would still
// belong to the previous diagram.
void _bind_input_problems_to_book_diagram(BookDiagramBinding &problems_window, qint64 diagram_id) {
    problems_window._book_db_loaded_dia_id = diagram_id;
    problems_window._book_db_source_reference.reset();
    problems_window._recognition_book_save_target.reset();
}

} // namespace eklo::book
