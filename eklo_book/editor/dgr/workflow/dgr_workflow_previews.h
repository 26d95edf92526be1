#pragma once
// The pictures of the workflow window's right pane: a source file drawn through the SGF preview
// renderer, and the marked frame cut from its PDF page. Both are cached per file state and per
// (document, page, box), so a resize only shrinks what is already drawn.
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <tuple>

namespace eklo::book {
class PdfDocument;
}

namespace eklo::book::editor::dgr_workflows {

using FrameBox = std::array<std::optional<double>, 4>; // x0, y0, x1, y1 in PDF points

inline constexpr int SOURCE_PREVIEW_SIZE = 1100;
inline constexpr double FRAME_PREVIEW_SCALE = 3.0;
inline constexpr int RESIZE_PREVIEW_DELAY_MS = 120;

// The SGF a source is drawn from: an SGF file's own text, a DGR file as a family of itself alone.
// ValueError for a file that cannot be read or converted.
QString source_preview_sgf(const QString &path);
// The source's first variation as a static diagram of SOURCE_PREVIEW_SIZE pixels. Safe to call
// off the window thread.
QImage render_source_preview(const QString &path);
// The box of page `page` (1-based), cut by the page's bounds, rendered at three times the page's
// size on white. ValueError "Invalid PDF frame coordinates" when nothing of the box is on the page.
QImage render_frame_preview(const PdfDocument &doc, int page, const FrameBox &box);
// A copy shrunk to the area less 16 by 26 pixels (never below 100 by 100), never enlarged.
QImage fit_preview(const QImage &image, const QSize &area);

// What identifies one state of a source file.
struct FileStamp {
    QString path;
    QDateTime modified;
    qint64 size = -1;
    bool operator==(const FileStamp &) const = default;
};
FileStamp file_stamp(const QString &path);

class PreviewCache {
public:
    std::optional<QImage> source(const FileStamp &stamp) const;
    void put_source(const FileStamp &stamp, const QImage &image);
    std::optional<QImage> frame(const void *doc, int page, const FrameBox &box) const;
    void put_frame(const void *doc, int page, const FrameBox &box, const QImage &image);
    void clear();

private:
    using FrameKey = std::tuple<const void *, int, double, double, double, double>;
    static FrameKey frame_key(const void *doc, int page, const FrameBox &box);
    QHash<QString, std::pair<FileStamp, QImage>> sources_;
    std::map<FrameKey, QImage> frames_;
};

} // namespace eklo::book::editor::dgr_workflows
