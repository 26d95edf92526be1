/*
 * Decides whether a page's embedded text is usable, reads a rendered page with Tesseract, and
 * judges whether that reading may replace the embedded text. The rules in line_is_damaged serve
 * both judgements: damaged embedded text asks for OCR, and a damaged OCR result is not complete. A
 * page goes from the caller's render callback, through white diagram boxes, to a Tesseract engine
 * cached per thread. Its text then either keeps its line breaks or has its lines joined into
 * paragraphs; specks are removed only when line breaks are kept.
 */
#include "eklo_book/text/text_ocr.h"

#include "eklo_book/editor/profiles/caption_ocr.h"
#include "eklo_core/logging.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>

#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace eklo::book::text_ocr {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.text_ocr"));
    return logger;
}

// The cache key is the address, not the characters, so pass only string literals, whose addresses
// stay fixed. A returned reference stays valid while more patterns are added, because std::map
// does not move its nodes.
const QRegularExpression &re(const char *pattern) {
    thread_local std::map<const char *, QRegularExpression> cache;
    auto it = cache.find(pattern);
    if (it == cache.end())
        it = cache
                 .emplace(pattern, QRegularExpression(QString::fromUtf8(pattern),
                                                      QRegularExpression::UseUnicodePropertiesOption))
                 .first;
    return it->second;
}

// Escapes are resolved before asterisks go: "\*" becomes "*" and then nothing. In the other order
// the backslash would stay, and line_is_damaged takes a backslash as a sign of damage.
QString cleaned_for_ocr_test(const QString &text) {
    QString value = text;
    value.remove(QChar(0xE000));
    // The underscore in a Go mark's name would count as damage on a line with four Russian
    // capitals in a row.
    value.remove(re("@GOMARK:[A-Z_]+@"));
    value.replace(re("\\\\([*_`\\\\\\[\\]#])"), QStringLiteral("\\1"));
    value.remove(u'*');
    value.remove(u'`');
    return value;
}

bool line_is_damaged(const QString &line) {
    int digits = 0;
    for (const QChar c : line)
        if (c >= u'0' && c <= u'9') ++digits;
    // "12З4", with a Cyrillic letter, has three digits and mixes both kinds in a token of four
    // characters, so it counts as damage. In "A12 5" the mixed token is too short.
    if (digits >= 3) {
        for (auto it = re("[A-Za-zА-Яа-яЁё0-9_]{4,}").globalMatch(line); it.hasNext();) {
            const QString token = it.next().captured();
            if (token.contains(re("[A-Za-zА-Яа-яЁё]")) && token.contains(re("[0-9]"))) return true;
        }
    }
    // "12/34" passes the token test, since neither token has four characters, but its four digits
    // and the slash make it damaged.
    if (digits >= 4 && line.contains(re("[/\\\\_|□§<>]"))) return true;
    // With few digits, a slash, backslash or underscore counts only beside four Russian capitals
    // in a row or a capital inside a word, as in "ходБелых_".
    if (line.contains(re("[/\\\\_]")) &&
        (line.contains(re("[А-ЯЁ]{4}")) || line.contains(re("[а-яё][А-ЯЁ][А-Яа-яЁё]{3}"))))
        return true;
    return false;
}

bool text_is_damaged(const QString &text) {
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (!line.isEmpty() && line_is_damaged(line)) return true;
    }
    return false;
}

qsizetype compact_length(const QString &text) {
    qsizetype n = 0;
    for (const QChar c : text)
        if (!c.isSpace()) ++n;
    return n;
}

// One-letter words such as "и" are not counted. The iterator advances in the loop header, so the
// body only counts.
qsizetype cyrillic_words(const QString &text) {
    qsizetype n = 0;
    for (auto it = re("[А-Яа-яЁё]{2,}").globalMatch(text); it.hasNext(); it.next()) ++n;
    return n;
}

// Ё and ё lie outside the continuous Unicode range from А to я and need their own tests.
bool is_russian_letter(QChar c) {
    return (c >= QChar(0x0410) && c <= QChar(0x044F)) || c == QChar(0x0401) || c == QChar(0x0451);
}

bool is_russian_lower(QChar c) { return (c >= QChar(0x0430) && c <= QChar(0x044F)) || c == QChar(0x0451); }

} // namespace

bool embedded_text_needs_image_ocr(const QString &text) {
    const QString value = cleaned_for_ocr_test(text);
    // A page holding only marks is empty once cleaned and needs OCR just like a page with no text.
    if (value.trimmed().isEmpty()) return true;
    return text_is_damaged(value);
}

bool image_ocr_is_complete(const QString &candidate, const QString &embedded) {
    const qsizetype candidate_length = compact_length(candidate);
    QString embedded_text = embedded;
    embedded_text.remove(u'*');
    embedded_text.remove(u'`');
    embedded_text.remove(QChar(0xE000));
    const qsizetype embedded_length = compact_length(embedded_text);
    // With nothing to compare against, a single letter of any script is enough; digits and
    // underscores alone are not.
    if (embedded_length == 0) return candidate.contains(re("[^\\W\\d_]"));
    // Lengths leave out white space. An embedded text of 200 characters asks for 110; one of 100
    // would ask for 55, so the minimum of 80 applies.
    if (candidate_length < std::max<qsizetype>(80, qsizetype(std::floor(0.55 * double(embedded_length))))) return false;
    // The same scheme for words: 50 embedded words ask for 30, while 10 would give 6 and the
    // minimum of 8 applies.
    if (cyrillic_words(candidate) <
        std::max<qsizetype>(8, qsizetype(std::floor(0.6 * double(cyrillic_words(embedded))))))
        return false;
    return !text_is_damaged(candidate);
}

QString join_tesseract_paragraph_lines(const QString &text) {
    QStringList paragraphs;
    QString current;
    bool open = false;
    // Does nothing when no paragraph is open, so several blank lines in a row add no empty
    // paragraphs.
    const auto close = [&] {
        if (open) paragraphs << current.replace(re("[ \\t]+"), QStringLiteral(" ")).trimmed();
        current.clear();
        open = false;
    };
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            close();
            continue;
        }
        if (!open) {
            current = line;
            open = true;
            continue;
        }
        // A hyphen is taken as a line-end word break only between Russian letters with a
        // lower-case letter next: "кам-" and "ень" give "камень", while "Ли-" and "Чанхо" give
        // "Ли- Чанхо".
        if (current.size() >= 2 && current.back() == u'-' && is_russian_letter(current[current.size() - 2]) &&
            is_russian_lower(line[0])) {
            current.chop(1);
            current += line;
        } else current += u' ' + line;
    }
    // The last paragraph has no blank line after it to close it.
    close();
    return paragraphs.join(QStringLiteral("\n\n"));
}

QImage without_specks(const QImage &page, double scale) {
    QImage image = page.convertToFormat(QImage::Format_RGB888);
    if (image.isNull()) return image;
    // The matrix shares the image's memory, so painting in `rgb` changes `image` itself. The row
    // stride is passed because QImage may pad its rows.
    cv::Mat rgb(image.height(), image.width(), CV_8UC3, image.bits(), size_t(image.bytesPerLine()));
    cv::Mat grey, ink, labels, stats, centroids;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    cv::compare(grey, 180, ink, cv::CMP_LT);
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8, CV_32S);
    // A small mark counts as a speck only when no other ink lies within 6 points of it (the ink
    // grown by 3 points on every side touches nothing else): the dot of an "i", a full stop or a
    // narrow "1" sit within a word space of the rest of their line and stay.
    const int reach = std::max(1, int(std::lround(3 * scale)));
    cv::Mat grown, groups;
    cv::dilate(ink, grown, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * reach + 1, 2 * reach + 1)));
    cv::connectedComponents(grown, groups, 8, CV_32S);
    std::map<int, int> members; // ink components per grown group
    std::vector<int> group_of(size_t(count), 0);
    // Label 0 is the background, so components start at 1.
    for (int label = 1; label < count; ++label) {
        const int x = stats.at<int>(label, cv::CC_STAT_LEFT), y = stats.at<int>(label, cv::CC_STAT_TOP);
        const int w = stats.at<int>(label, cv::CC_STAT_WIDTH);
        int gx = x;
        while (gx < x + w && labels.at<int>(y, gx) != label) ++gx;
        // The first ink pixel in the component's top row stands for all of it: growing keeps the
        // original ink, so a connected mark lies wholly in one grown group.
        group_of[size_t(label)] = groups.at<int>(y, gx);
        ++members[group_of[size_t(label)]];
    }
    const double small = 8 * scale;
    for (int label = 1; label < count; ++label) {
        if (stats.at<int>(label, cv::CC_STAT_WIDTH) > small || stats.at<int>(label, cv::CC_STAT_HEIGHT) > small)
            continue;
        // At scale 4 the reach is 12 pixels. Two dots 20 pixels apart grow into one group with two
        // members, and both stay.
        if (members[group_of[size_t(label)]] > 1) continue;
        const int left = stats.at<int>(label, cv::CC_STAT_LEFT), top = stats.at<int>(label, cv::CC_STAT_TOP);
        for (int y = top; y < top + stats.at<int>(label, cv::CC_STAT_HEIGHT); ++y)
            for (int x = left; x < left + stats.at<int>(label, cv::CC_STAT_WIDTH); ++x)
                if (labels.at<int>(y, x) == label) rgb.at<cv::Vec3b>(y, x) = cv::Vec3b(255, 255, 255);
    }
    return image;
}

QString project_tessdata() { return editor::caption_ocr::tesseract_data_folder(); }

QString ocr_pdf_page_without_diagrams(const PageRender &render, const QList<QRectF> &diagram_boxes, double scale,
                                      bool preserve_lines) {
    const QString folder = project_tessdata();
    if (folder.isEmpty() || !render) return {};
    try {
        QImage image = render(scale);
        if (image.isNull()) throw std::runtime_error("the page could not be rendered");
        image = image.convertToFormat(QImage::Format_RGB888);
        {
            // The enclosing block ends the painter before the image is reassigned or read.
            QPainter painter(&image);
            for (const QRectF &box : diagram_boxes) {
                // Each box grows by 2 points and is cut to the page: a left edge at 10 points
                // gives pixel 32 at scale 4.
                const int x0 = std::max(0, int((box.left() - 2) * scale));
                const int y0 = std::max(0, int((box.top() - 2) * scale));
                const int x1 = std::min(image.width(), int((box.right() + 2) * scale));
                const int y1 = std::min(image.height(), int((box.bottom() + 2) * scale));
                if (x1 > x0 && y1 > y0) painter.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), Qt::white);
            }
        }
        // Mode 3 is Tesseract's automatic page segmentation; mode 6 reads the page as one uniform
        // block of text.
        int psm = 3;
        if (preserve_lines) {
            image = without_specks(image, scale);
            psm = 6;
        }
        const bool english = QFileInfo(QDir(folder).filePath(QStringLiteral("eng.traineddata"))).isFile();
        thread_local std::map<QString, std::unique_ptr<tesseract::TessBaseAPI>> apis;
        const QString languages = english ? QStringLiteral("rus+eng") : QStringLiteral("rus");
        // Folder and languages form the key, so an English data file added later gets a new engine
        // instead of the cached Russian one.
        auto &api = apis[folder + u'|' + languages];
        if (!api) {
            auto made = std::make_unique<tesseract::TessBaseAPI>();
            if (made->Init(QDir(folder).absolutePath().toUtf8().constData(), languages.toUtf8().constData(),
                           tesseract::OEM_LSTM_ONLY) != 0)
                throw std::runtime_error("Tesseract could not start");
            // Stored only after Init succeeds; after a failure the entry stays null and the next
            // call tries again.
            api = std::move(made);
        }
        api->SetPageSegMode(static_cast<tesseract::PageSegMode>(psm));
        // Set on both paths, because a cached engine keeps the value of the previous call.
        api->SetVariable("preserve_interword_spaces", preserve_lines ? "1" : "0");
        api->SetImage(image.constBits(), image.width(), image.height(), 3, int(image.bytesPerLine()));
        api->SetSourceResolution(int(72 * scale));
        // The caller owns the returned buffer, which must be taken before Clear drops the results.
        std::unique_ptr<char[]> raw(api->GetUTF8Text());
        api->Clear();
        if (!raw) throw std::runtime_error("Tesseract gave no text");
        QString result = QString::fromUtf8(raw.get());
        // Pairs go first; otherwise each CR LF would become two line breaks and split a paragraph.
        result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        result.replace(u'\r', u'\n');
        result = result.trimmed();
        return preserve_lines ? result : join_tesseract_paragraph_lines(result);
    } catch (const std::exception &error) {
        log().error(
            QStringLiteral("[TEXT_OCR] Tesseract page fallback failed: %1").arg(QString::fromUtf8(error.what())));
        return {};
    }
}

} // namespace eklo::book::text_ocr
