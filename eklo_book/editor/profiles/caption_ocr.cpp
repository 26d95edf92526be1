/*
 * Works out which printed caption belongs to which diagram frame, and puts known titles into text
 * as diagram tokens. One path compares text-layer lines with frame positions; the other renders
 * the strip under a frame and reads it with Tesseract, first as a whole line and then, if that
 * gives no caption, as a letter with smaller digits. Both reach the page through the same page
 * interface and prefer no answer to an ambiguous one. Recognisers are kept per thread, while the
 * time limit is shared by the whole process.
 */
#include "eklo_book/editor/profiles/caption_ocr.h"

#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_core/logging.h"
#include "eklo_recognition/pdf_document.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <map>
#include <memory>

namespace eklo::book::editor::caption_ocr {

namespace dp = diagram_profiles;

namespace {

// Unicode properties make \w cover Cyrillic letters, which the whole-word test on Russian titles
// depends on.
constexpr auto RX_CI = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.pdf_caption_ocr"));
    return logger;
}

// Tesseract reads characters poorly when they touch the image edge, hence the white margin: 100 x
// 40 with a border of 12 becomes 124 x 64.
QImage with_border(const QImage &image, int border) {
    QImage out(image.width() + 2 * border, image.height() + 2 * border, QImage::Format_RGB888);
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(border, border, image);
    return out;
}

// The recogniser of one language set, made once per thread (starting one takes a while).
tesseract::TessBaseAPI *api_for(const QString &folder, const QString &languages) {
    // A TessBaseAPI holds the image and results of its current run, so threads must not share one.
    // The map owns the recognisers; callers must not delete the returned pointer.
    thread_local std::map<QString, std::unique_ptr<tesseract::TessBaseAPI>> apis;
    const QString key = folder + u'|' + languages;
    auto it = apis.find(key);
    if (it != apis.end()) return it->second.get();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // A failed start is not stored, so the next call for the same key tries again.
    if (api->Init(QDir(folder).absolutePath().toUtf8().constData(), languages.toUtf8().constData(),
                  tesseract::OEM_DEFAULT) != 0)
        return nullptr;
    return apis.emplace(key, std::move(api)).first->second.get();
}

// A connected patch of ink: its box in pixels of the rendered strip, and its count of ink pixels.
struct Component {
    cv::Rect box;
    int area = 0;
};

QImage crop_with_border(const QImage &image, const cv::Rect &box, int border) {
    return with_border(image.copy(box.x, box.y, box.width, box.height), border);
}

// Mode 10 is Tesseract's single-character mode. Failure is thrown rather than returned, so that
// the handler in caption_labels gives up on this frame and goes on with the next.
QString single_character(const QImage &image, const QString &languages, const QString &whitelist = {}) {
    const auto words = recognise_line(image, languages, 10, caption_ocr_time_limit_ms(), whitelist);
    if (!words) throw std::runtime_error("Tesseract failed or timed out");
    QStringList parts;
    for (const OcrWord &word : *words) parts << word.text;
    return parts.join(QString()).trimmed();
}

// Reads captions set as a large "Д" followed by smaller digits. Ink patches are split by height
// into prefix and digits, each part is recognised separately, and the result is rebuilt as
// ordinary caption text for the common matcher. Any doubt on the way gives nothing.
std::optional<dp::CaptionKey> small_number_caption(const CaptionPage &page, const QRectF &frame,
                                                   const QJsonObject &scope) {
    const double half = std::min(65.0, frame.width() / 2);
    const double cx = frame.center().x();
    // The strip is centred on the frame's bottom edge, from 16 units above it to 36 below, and at
    // most 130 wide: a frame 200 wide gives half = 65, one 100 wide gives 50.
    const QRectF band = QRectF(QPointF(cx - half, frame.bottom() - 16), QPointF(cx + half, frame.bottom() + 36))
                            .intersected(QRectF(QPointF(0, 0), page.size()));
    if (band.isEmpty()) return std::nullopt;
    const QImage rendered = page.render_clip(band, 2).convertToFormat(QImage::Format_Grayscale8);
    if (rendered.isNull()) return std::nullopt;
    // The matrix borrows the pixels of `rendered` without copying, so that image must outlive it
    // and the matrix must only be read.
    cv::Mat grey(rendered.height(), rendered.width(), CV_8UC1, const_cast<uchar *>(rendered.constBits()),
                 static_cast<size_t>(rendered.bytesPerLine()));
    cv::Mat ink;
    // Grey values up to 99 become ink (255) and lighter ones 0, because the component search
    // treats non-zero pixels as foreground.
    cv::threshold(grey, ink, 99, 255, cv::THRESH_BINARY_INV);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(ink, labels, stats, centroids, 8);
    std::vector<Component> kept;
    // This limit is in pixels while the strip is drawn at 2 pixels per unit, so a patch wider than
    // about half a full strip is dropped: 130 of 260 pixels when half is 65.
    const int max_width = static_cast<int>(half * 2);
    // Label 0 is the background, so the patches start at 1.
    for (int i = 1; i < count; ++i) {
        const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                           stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
        const int area = stats.at<int>(i, cv::CC_STAT_AREA);
        // Drops patches that start at the top of the strip, where parts of the diagram may reach
        // in, and small marks such as the dot after the letter.
        if (box.y >= 3 && box.height > 10 && box.width <= max_width && area > 20) kept.push_back({box, area});
    }
    if (kept.size() < 2) return std::nullopt;
    int tallest = 0;
    for (const Component &c : kept) tallest = std::max(tallest, c.box.height);
    cv::Rect prefix, digits;
    int prefix_right = 0;
    for (const Component &c : kept) {
        // With a tallest patch of 30 pixels the limit is 25.5, so a patch 26 high joins the prefix
        // and one 20 high counts as a digit.
        if (c.box.height >= 0.85 * tallest) {
            prefix = prefix.area() == 0 ? c.box : (prefix | c.box);
            prefix_right = std::max(prefix_right, c.box.x + c.box.width);
        }
    }
    // Needs the final right edge of the prefix, hence a second pass. A small patch starting left
    // of that edge means the layout is not letter-then-number, and the whole reading is refused.
    for (const Component &c : kept) {
        if (c.box.height >= 0.85 * tallest) continue;
        if (c.box.x < prefix_right) return std::nullopt;
        digits = digits.area() == 0 ? c.box : (digits | c.box);
    }
    if (digits.area() == 0) return std::nullopt;
    const QImage colour = rendered.convertToFormat(QImage::Format_RGB888);
    const QString letter = single_character(crop_with_border(colour, prefix, 20), QStringLiteral("rus"));
    QString number = single_character(crop_with_border(colour, digits, 20), QStringLiteral("rus"),
                                      QStringLiteral("0123456789"));
    static const QRegularExpression all_digits(QStringLiteral("^\\d+$"));
    // The digits get a second try with the English model when the Russian one returns anything but
    // digits.
    if (!all_digits.match(number).hasMatch())
        number = single_character(crop_with_border(colour, digits, 20), QStringLiteral("eng"),
                                  QStringLiteral("0123456789"));
    if (letter.compare(QStringLiteral("д"), Qt::CaseInsensitive) != 0 || !all_digits.match(number).hasMatch())
        return std::nullopt;
    // Rebuilding the text, for example "Д. 12", lets the same matcher and scope decide as for
    // captions read in one piece; exactly one hit is accepted.
    const QList<dp::CaptionHit> hits = dp::matches_utf16(QStringLiteral("Д. ") + number, scope, false);
    if (hits.size() != 1) return std::nullopt;
    return dp::caption_key(hits.first());
}

// A title line offered to a frame. The distance is the absolute vertical gap, and the line index
// is the last tie-break, which keeps sorting repeatable.
struct Proposal {
    double distance;
    QString title;
    QRectF box;
    int line;
};

} // namespace

// A frame missing any of its four edges has no rectangle and is skipped by the caption searches.
// An edge at coordinate 0 still counts as present.
std::optional<QRectF> Frame::rect() const {
    if (!box[0] || !box[1] || !box[2] || !box[3]) return std::nullopt;
    return QRectF(QPointF(*box[0], *box[1]), QPointF(*box[2], *box[3]));
}

MuPdfCaptionPage::MuPdfCaptionPage(const recognition::PdfPage &page) : page_(page) {}
MuPdfCaptionPage::~MuPdfCaptionPage() = default;

QList<PageTextLine> MuPdfCaptionPage::lines() const {
    QList<PageTextLine> out;
    for (const recognition::PageLine &line : page_.content().lines) out << PageTextLine{line.text(), line.box};
    return out;
}

QSizeF MuPdfCaptionPage::size() const { return page_.size(); }

// The whole page is rendered once per scale and kept, so the strips of further frames are just cut
// out of it. The clip is in page units and must overlap the page, since QImage::copy takes a null
// rectangle as the whole image.
QImage MuPdfCaptionPage::render_clip(const QRectF &clip, double scale) const {
    const int key = static_cast<int>(scale * 1000);
    if (!rendered_.contains(key)) {
        const cv::Mat bgr = page_.render_bgr(scale);
        // This QImage only wraps the matrix memory; the deep copy stored below is what survives
        // once the matrix is released.
        QImage image(bgr.data, bgr.cols, bgr.rows, static_cast<qsizetype>(bgr.step), QImage::Format_BGR888);
        rendered_.insert(key, image.copy());
    }
    const QImage &page = rendered_[key];
    const QRect pixels(static_cast<int>(clip.left() * scale), static_cast<int>(clip.top() * scale),
                       std::max(1, static_cast<int>(clip.width() * scale)),
                       std::max(1, static_cast<int>(clip.height() * scale)));
    return page.copy(pixels.intersected(page.rect()));
}

// Decides whether a text line can be a caption title. A trailing dot leader with its page number
// is cut first, so "Ladder ..... 27" is judged and returned as "Ladder".
std::optional<QString> caption_title(const QString &text) {
    static const QRegularExpression leader(QStringLiteral("[.·…]+\\s*(?:(?:стр|pg)\\.?|p\\.)?\\s*\\d+\\s*$"), RX_CI);
    QString title = text;
    title.remove(leader);
    title = title.trimmed();
    // A bare number is no title; it takes a letter, or "№" with a digit.
    static const QRegularExpression letter(QStringLiteral("\\p{L}|№\\s*\\d"), RX_CI);
    if (title.isEmpty() || title.size() > 80 || !letter.match(title).hasMatch()) return std::nullopt;
    for (const QChar c : {QChar(u':'), QChar(u'!'), QChar(u'?'), QChar(u'@'), QChar(u'\n')}) {
        if (title.contains(c)) return std::nullopt;
    }
    // These endings suggest running text or a word broken at the line end (the last one is the
    // soft hyphen).
    static const QString enders = QStringLiteral(".,;-\u00AD");
    if (enders.contains(title.back())) return std::nullopt;
    return title;
}

// Pairs title lines with the frames above them, dropping doubtful cases at three stages: a line
// about equally near two frames, a frame with two lines about equally near, and a title left with
// more than one frame.
QList<LiteralCaption> physical_captions(const CaptionPage &page, const QList<Frame> &frames) {
    const QList<PageTextLine> lines = page.lines();
    std::map<int, std::vector<Proposal>> proposals; // frame index -> proposals
    // Frames in the order their first title line appears; the map alone would give them by index.
    std::vector<int> order;
    for (int li = 0; li < lines.size(); ++li) {
        const std::optional<QString> title = caption_title(lines[li].text);
        if (!title) continue;
        const QRectF &line = lines[li].box;
        std::vector<std::pair<double, int>> near; // (distance, frame index)
        for (int fi = 0; fi < frames.size(); ++fi) {
            const std::optional<QRectF> f = frames[fi].rect();
            if (!f) continue;
            // The gap is negative when the line starts above the frame's bottom edge. The allowed
            // centre offset grows with the frame: 40 units for a width of 200, but never below 12.
            const double dy = line.top() - f->bottom();
            const bool inside = line.left() >= f->left() - 8 && line.right() <= f->right() + 8;
            const bool centred = std::abs(line.center().x() - f->center().x()) <= std::max(12.0, f->width() / 5);
            if (dy >= -6 && dy <= 16 && inside && centred) near.emplace_back(std::abs(dy), fi);
        }
        std::sort(near.begin(), near.end(), [&](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first : frames[a.second].position < frames[b.second].position;
        });
        // Gaps of 3 and 5 differ by 2 and are too close to call, so the line is dropped; with 3
        // and 6 the nearer frame gets it.
        if (near.empty() || (near.size() > 1 && near[1].first - near[0].first <= 2)) continue;
        if (!proposals.count(near[0].second)) order.push_back(near[0].second);
        proposals[near[0].second].push_back({near[0].first, *title, line, li});
    }
    QMap<QString, QList<LiteralCaption>> accepted;
    QStringList title_order;
    for (int fi : order) {
        std::vector<Proposal> &list = proposals[fi];
        std::sort(list.begin(), list.end(), [](const Proposal &a, const Proposal &b) {
            if (a.distance != b.distance) return a.distance < b.distance;
            if (a.title != b.title) return a.title < b.title;
            return a.line < b.line;
        });
        // The same margin applies between lines competing for one frame.
        if (list.size() > 1 && list[1].distance - list[0].distance <= 2) continue;
        if (!accepted.contains(list[0].title)) title_order << list[0].title;
        accepted[list[0].title] << LiteralCaption{list[0].title, frames[fi].position, list[0].box};
    }
    QList<LiteralCaption> out;
    // A title accepted for several frames identifies none of them, so all its captions are left
    // out.
    for (const QString &title : title_order) {
        if (accepted.value(title).size() == 1) out << accepted.value(title).first();
    }
    return out;
}

// Turns at most one occurrence of each title into a diagram token and returns the new text with
// the number of replacements. All searching is done on the original text; edits are collected and
// applied at the end.
std::pair<QString, int> link_literal_captions(const QString &text, const QList<std::pair<QString, int>> &captions,
                                              bool dictionary) {
    static const QRegularExpression token_rx(QStringLiteral("@DIAGRAM(\\d+):"));
    // Existing tokens, inline code and web addresses are left untouched, because a token placed
    // inside them would break them.
    static const QRegularExpression protected_rx(QStringLiteral("@[^@\\n]*@|`[^`\\n]*`|https?://\\S+"));
    QSet<int> linked;
    auto tokens = token_rx.globalMatch(text);
    while (tokens.hasNext()) linked.insert(tokens.next().captured(1).toInt());
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    auto it = protected_rx.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        spans.emplace_back(m.capturedStart(), m.capturedEnd());
    }
    QList<std::pair<QString, int>> ordered = captions;
    // Longer titles choose first, so "large ladder" is claimed before "ladder" can take part of
    // it. Titles of equal length keep the caller's order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    struct Replacement {
        qsizetype start, end;
        QString token;
    };
    std::vector<Replacement> replacements;
    for (const auto &[title, position] : ordered) {
        if (title.isEmpty() || linked.contains(position)) continue;
        // The hyphen counts as part of a word: "net" matches in "a net." but not in "network" or
        // "net-like". Escaping keeps punctuation in titles literal.
        const QRegularExpression term(QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(title)),
                                      RX_CI);
        std::vector<std::pair<qsizetype, qsizetype>> found, definitions;
        auto m_it = term.globalMatch(text);
        while (m_it.hasNext()) {
            const auto m = m_it.next();
            const qsizetype s = m.capturedStart(), e = m.capturedEnd();
            // Ranges are half-open: a span 10 to 20 hides a match at 15 to 25 but not one at 20 to
            // 25.
            const bool hidden = std::any_of(spans.begin(), spans.end(),
                                            [&](const auto &p) { return s < p.second && p.first < e; });
            if (hidden) continue;
            found.emplace_back(s, e);
            // In a dictionary the entry itself is preferred to a passing mention. After emphasis
            // marks and spaces are removed, the rest of the line must start with "(" or ":", as in
            // "**Net** (geta)".
            if (dictionary) {
                qsizetype line_end = text.indexOf(u'\n', e);
                if (line_end < 0) line_end = text.size();
                QString rest = text.mid(e, line_end - e);
                static const QRegularExpression noise(QStringLiteral("[*_\\s]+"), RX_CI);
                rest.remove(noise);
                if (rest.startsWith(u'(') || rest.startsWith(u':')) definitions.emplace_back(s, e);
            }
        }
        const auto &candidates = definitions.empty() ? found : definitions;
        if (candidates.empty()) continue;
        const auto [s, e] = candidates.front();
        // The token takes its wording from the text, not the title, so the letter case there is
        // kept.
        replacements.push_back({s, e, QStringLiteral("@DIAGRAM%1:%2@").arg(position).arg(text.mid(s, e - s))});
        // Reserving the range stops shorter titles from matching inside it, and marking the
        // position stops a second title from linking the same diagram.
        spans.emplace_back(s, e);
        linked.insert(position);
    }
    // Replacing from the end backwards keeps the offsets of the earlier ranges valid.
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement &a, const Replacement &b) { return a.start > b.start; });
    QString out = text;
    for (const Replacement &r : replacements) out.replace(r.start, r.end - r.start, r.token);
    return {out, static_cast<int>(replacements.size())};
}

// Returns the first folder that holds the Russian model, or an empty string, which callers take as
// OCR being off. The English model is not checked here.
QString tesseract_data_folder() {
    QStringList candidates;
    // An explicit folder is the only one looked at (a folder without the model turns OCR off).
    const QString own = qEnvironmentVariable("EKLO_TESSDATA");
    if (!own.isEmpty()) {
        candidates << own;
    } else {
        const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
        // The variable may name the model folder itself or its parent, so both are tried.
        if (!prefix.isEmpty()) candidates << prefix << QDir(prefix).filePath("tessdata");
        candidates << "/usr/share/tesseract-ocr/5/tessdata"
                   << "/usr/share/tesseract-ocr/4.00/tessdata"
                   << "/usr/share/tessdata";
    }
    for (const QString &folder : candidates) {
        if (QFileInfo(QDir(folder).filePath("rus.traineddata")).isFile()) return folder;
    }
    return {};
}

// Milliseconds allowed per recognition run, not per page. The returned reference allows changing
// it for all threads; it is a plain int, so set it before OCR starts.
int &caption_ocr_time_limit_ms() {
    static int limit = 3000;
    return limit;
}

// Nothing means no recogniser, no image, an error or a timeout; an empty list means the run
// succeeded but found no words. Callers depend on the difference.
std::optional<QList<OcrWord>> recognise_line(const QImage &image, const QString &languages, int psm, int timeout_ms,
                                             const QString &whitelist) {
    const QString folder = tesseract_data_folder();
    if (folder.isEmpty() || image.isNull()) return std::nullopt;
    tesseract::TessBaseAPI *api = api_for(folder, languages);
    if (!api) return std::nullopt;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    api->SetPageSegMode(static_cast<tesseract::PageSegMode>(psm));
    // Set on every call, even when empty, because the recogniser is reused and would otherwise
    // keep the digits-only list of an earlier run.
    api->SetVariable("tessedit_char_whitelist", whitelist.toUtf8().constData());
    // QImage pads rows to 4 bytes, so the real row length is passed: 101 pixels take 303 bytes but
    // occupy 304.
    api->SetImage(rgb.constBits(), rgb.width(), rgb.height(), 3, static_cast<int>(rgb.bytesPerLine()));
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(timeout_ms);
    const int status = api->Recognize(&monitor);
    // Words from a run that overran its deadline may be incomplete, so they are discarded.
    if (status != 0 || monitor.deadline_exceeded()) {
        api->Clear();
        return std::nullopt;
    }
    QList<OcrWord> words;
    std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
    if (it) {
        do {
            // Tesseract hands over a new[] array that the caller must free, hence the array form
            // of unique_ptr.
            std::unique_ptr<char[]> word(it->GetUTF8Text(tesseract::RIL_WORD));
            if (!word) continue;
            const QString text = QString::fromUtf8(word.get()).trimmed();
            if (!text.isEmpty()) words << OcrWord{text, it->Confidence(tesseract::RIL_WORD)};
        } while (it->Next(tesseract::RIL_WORD));
    }
    // Clearing drops the image and results but keeps the loaded model for the next call.
    api->Clear();
    return words;
}

// Returns caption keys paired with frame positions, in frame order. Frames without a readable
// caption are absent, and the same key may occur for several frames, as nothing here removes
// duplicates.
QList<std::pair<dp::CaptionKey, int>> caption_labels(const CaptionPage &page, const QList<Frame> &frames,
                                                     const QJsonObject &scope) {
    QList<std::pair<dp::CaptionKey, int>> out;
    if (tesseract_data_folder().isEmpty()) {
        log().debug(QStringLiteral("Caption OCR skipped: no Tesseract data folder with rus.traineddata"));
        return out;
    }
    const QRectF page_rect(QPointF(0, 0), page.size());
    static const QRegularExpression tail_rx(QStringLiteral("^[\\s.:;]*$"));
    for (const Frame &frame : frames) {
        const std::optional<QRectF> f = frame.rect();
        if (!f) continue;
        const QRectF band = QRectF(QPointF(f->left(), f->bottom() + 1), QPointF(f->right(), f->bottom() + 24))
                                .intersected(page_rect);
        if (band.isEmpty()) continue;
        // The handler sits inside the loop, so a failure or timeout costs one frame and not the
        // rest of the page.
        try {
            const QImage image = page.render_clip(band, 4);
            if (image.isNull()) return out;
            // Mode 7 treats the image as a single text line.
            const auto words = recognise_line(with_border(image, 12), QStringLiteral("rus+eng"), 7,
                                              caption_ocr_time_limit_ms());
            if (!words) throw std::runtime_error("Tesseract failed or timed out");
            QStringList parts;
            // One word below 50, or no words at all, makes the whole line unfit for direct
            // matching.
            bool confident = !words->isEmpty();
            for (const OcrWord &word : *words) {
                parts << word.text;
                confident = confident && word.confidence >= 50;
            }
            const QString text = parts.join(u' ');
            std::optional<dp::CaptionKey> key;
            if (confident) {
                const QList<dp::CaptionHit> hits = dp::matches_utf16(text, scope, false);
                // The caption must be the entire line apart from closing spaces, dots, colons or
                // semicolons; further words after the match reject it.
                if (hits.size() == 1 && hits.first().start == 0 && tail_rx.match(text.mid(hits.first().end)).hasMatch())
                    key = dp::caption_key(hits.first());
            }
            // The fallback also runs after a confident reading that did not match, but not after a
            // failed run, which has already thrown.
            if (!key) key = small_number_caption(page, *f, scope);
            if (key) out.append({*key, frame.position});
        } catch (const std::exception &e) {
            log().debug(QStringLiteral("Caption OCR unavailable for frame %1: %2")
                            .arg(frame.position)
                            .arg(QString::fromUtf8(e.what())));
        }
    }
    return out;
}

} // namespace eklo::book::editor::caption_ocr
