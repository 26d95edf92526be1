/*
 * Names the work files of one page's markup run, builds and starts the child program's command,
 * and turns the JSON it leaves behind into boxes. The functions share no state: the output path is
 * the link between the command line and the later reading. A failed run comes back as an ordinary
 * result with exit code -1, while a folder that cannot be made or an output that cannot be read
 * throws.
 */
#include "eklo_book/editor/detection/page_markup_run.h"

#include "eklo_book/editor/detection/box_geometry.h"
#include "eklo_core/concurrency/child_process.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace eklo::book {

QString page_markup_work_stem(const std::optional<qint64> &book_id, int page_number) {
    const QString book = book_id ? QString::number(*book_id) : QStringLiteral("book");
    // The width of 3 is a minimum, so longer page numbers are not cut: no book id and page 1234
    // give "book_book_p1234".
    return QStringLiteral("book_%1_p%2").arg(book).arg(page_number, 3, 10, QLatin1Char('0'));
}

PageMarkupWorkFiles page_markup_work_files(const QString &folder, const std::optional<qint64> &book_id,
                                           int page_number) {
    const QDir dir(folder);
    const QString stem = page_markup_work_stem(book_id, page_number);
    return {dir.filePath(stem + QStringLiteral(".png")), dir.filePath(stem + QStringLiteral("_gemini_markup.json"))};
}

QString page_markup_work_folder() {
    // The generic cache location is shared by all programs of the user, hence the folder of its
    // own below it; when Qt knows none, ~/.cache stands in.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
    const QString folder = QDir(base).filePath(QStringLiteral("eklo/gemini_page_markup"));
    // mkpath also succeeds for a folder that already exists, so the permissions below are set
    // again on each call. The owner's execute bit is needed to enter the folder at all.
    if (!QDir().mkpath(folder)) throw core::OSError(QStringLiteral("Cannot create folder: ") + folder);
    // Page images of a book are the user's own: nobody else reads them from a shared machine.
    if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw core::OSError(QStringLiteral("Cannot restrict folder: ") + folder);
    return folder;
}

QStringList page_markup_arguments(const QString &image, int page_number, const QString &model, const QString &output,
                                  int expected_count) {
    QStringList args = {QStringLiteral("--image"), image, QStringLiteral("--page"),   QString::number(page_number),
                        QStringLiteral("--model"), model, QStringLiteral("--output"), output};
    if (expected_count > 0) args << QStringLiteral("--expected-count") << QString::number(expected_count);
    return args;
}

QString page_markup_command_text(const QString &program, const QStringList &arguments) {
    QStringList shown;
    // The quotes are for the reader only; the run takes the argument list itself, so no quoting
    // reaches the child.
    for (const QString &arg : QStringList{program} + arguments)
        shown << (arg.contains(QLatin1Char(' ')) ? QLatin1Char('"') + arg + QLatin1Char('"') : arg);
    return shown.join(QLatin1Char(' '));
}

PageMarkupResult run_page_markup(const QString &program, const QStringList &arguments, const QString &working_directory,
                                 double limit_seconds) {
    core::ProcessOptions options;
    options.working_directory = working_directory;
    options.own_process_group = true;
    try {
        const core::ProcessResult r = core::run_process(program, arguments, {}, limit_seconds, options);
        return {r.exit_code, QString::fromUtf8(r.standard_output), QString::fromUtf8(r.standard_error)};
    } catch (const core::Error &e) {
        // Both handlers give the same shape of result, so a caller checks the exit code and needs
        // no try block of its own.
        return {-1, {}, e.message()};
    } catch (const std::exception &e) {
        return {-1, {}, QString::fromUtf8(e.what())};
    }
}

namespace {

// Takes a JSON number or a string holding one, so 12 and "12" read alike. Non-finite values are
// refused because QString also parses "nan" and "inf", and a NaN would pass through std::clamp
// unchanged.
std::optional<double> number_of(const QJsonValue &value) {
    double out = 0;
    bool ok = false;
    if (value.isDouble()) {
        out = value.toDouble();
        ok = true;
    } else if (value.isString()) {
        out = value.toString().toDouble(&ok);
    }
    if (!ok || !std::isfinite(out)) return std::nullopt;
    return out;
}

} // namespace

Boxes read_page_markup_output(const QString &path, int width, int height) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        throw core::ValueError(QStringLiteral("Not JSON: %1 (offset %2)").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject()) throw core::ValueError(QStringLiteral("The output is not a JSON object."));
    // A missing "diagrams" key or one that is no array turns into an empty array below: the result
    // is then no boxes, not an error.
    const QJsonValue listed = doc.object().value(QStringLiteral("diagrams"));
    // A negative size counts as 0, which keeps the lower bound of each clamp from exceeding the
    // upper one.
    const double wi = std::max(0, width), hi = std::max(0, height);
    Boxes boxes;
    for (const QJsonValue &element : listed.toArray()) {
        if (!element.isObject()) continue;
        const QJsonObject o = element.toObject();
        const auto x = number_of(o.value(QStringLiteral("x"))), y = number_of(o.value(QStringLiteral("y")));
        const auto w = number_of(o.value(QStringLiteral("w"))), h = number_of(o.value(QStringLiteral("h")));
        if (!x || !y || !w || !h) continue;
        // The corner is clamped first, then the size is limited to what is left beyond it. In an
        // image 1000 wide, x=950 with w=100 gives a width of 50, and x=995 gives 5, which is under
        // the minimum side and dropped.
        const double cx = std::clamp(*x, 0.0, wi), cy = std::clamp(*y, 0.0, hi);
        const double cw = std::clamp(*w, 0.0, wi - cx), ch = std::clamp(*h, 0.0, hi - cy);
        if (cw >= PAGE_MARKUP_MIN_SIDE && ch >= PAGE_MARKUP_MIN_SIDE) boxes.emplace_back(cx, cy, cw, ch);
    }
    return _sort_diagram_boxes_reading_order(boxes);
}

} // namespace eklo::book
