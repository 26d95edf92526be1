#pragma once
// Diagram frames cut out of rendered book pages for recognition: the frame entries of a page, the
// selection and size filters, the frames whose diagram already holds a position, the crops
// themselves (at 2 pixels per point, with a 6-point margin on every side), their
// straightening by one skew angle per scanned page, and the task frames among them.
#include "eklo_book/db/connection.h"
#include "eklo_book/editor/recognition/printed_captions.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/slots/task_answer_links.h"

#include <opencv2/core.hpp>

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <optional>

namespace eklo::book {

inline constexpr double RECOGNITION_RENDER_SCALE = 2.0;
inline constexpr double RECOGNITION_CROP_PADDING = 6.0; // points, on every side

// One frame of a page before cutting: its box (x, y, width, height) in points, the stored link's
// diagram and variation (nothing for marked or detected boxes) and its 1-based place in the page's list.
struct FrameEntry {
    std::optional<QRectF> box;
    std::optional<qint64> dia_id;
    std::optional<int> n_var;
    int position = 0;
};

// A frame's crops as cut from the page as given: those of a turned page before it was straightened.
struct UnturnedCut {
    cv::Mat image, recognition_image;
    double recognition_scale = 0;
    std::array<int, 4> crop_box{}, recognition_crop_box{};
};

// A frame's box rendered finer: its crop, pixels per point and pixel corners in the finer page.
struct FinerCrop {
    cv::Mat image;
    double scale = 0;
    std::array<int, 4> crop_box{};
};

// One cut diagram. Later stages keep their own keys in `extra`.
struct RecognitionItem {
    cv::Mat image; // 8-bit BGR, its own pixels
    QString name;
    QString caption; // the line printed under the frame, when the page's text gives one
    int page = 0;
    int index = 0;
    std::optional<qint64> dia_id;
    std::optional<int> n_var;
    int dia_position = 0;
    std::array<double, 4> source_box_pdf{}; // x0, y0, x1, y1 in points, without the margin, as the page holds it
    double render_scale = RECOGNITION_RENDER_SCALE;
    // Degrees the page was turned askew (recognition::page_turn), 0 for a straight one: its crops
    // were cut from the page straightened, `crop_box` and `recognition_crop_box` lie on that page,
    // around the frame's board straightened (recognition::straightened_page_box).
    double page_turn = 0;
    // On a turned page, the crops cut from it as given: the scans' own straightening of each crop
    // (_deskew_recognition_diagrams) starts from them where the page's turn lies within its reach.
    std::optional<UnturnedCut> unturned;
    std::array<int, 4> crop_box{}; // pixel corners in the page image
    // The same box rendered finer for the recognisers when its board's lines lie closer than they
    // read well at render_scale (recognition_scale.h); empty otherwise. The stored crop is `image`.
    cv::Mat recognition_image;
    double recognition_scale = 0;              // its pixels per point
    std::array<int, 4> recognition_crop_box{}; // its pixel corners in the finer page
    QVariantMap crop_padding_pdf;              // {left, top, right, bottom: 6.0}
    // The finer render the cut refused for showing fewer lines than the stored crop (kept until
    // the scans' straightening, which judges it again where the crop was cut from a turned page or
    // is turned by it: turned or fanned, a crop and its finer render can differ by a line).
    std::optional<FinerCrop> finer_with_fewer_lines;
    // Set by straightening.
    QVariantMap deskew_measurement;
    double deskew_angle = 0.0;
    QVariantMap deskew_details;
    bool deskew_processed = false;
    QVariantMap extra;
};

// "book_<book id>_p<page, 3 digits>_<number, 2 digits>", "pdf" in place of a missing book id.
QString recognition_item_name(const std::optional<qint64> &book_id, int page, int number);

// No selection keeps all; a two-element list (from, to) keeps those places inclusive (both raised to
// 1, swapped when reversed); a whole number n keeps the n-th; anything else keeps none.
QList<FrameEntry> _select_diagram_entries(const QList<FrameEntry> &entries, const std::optional<QVariant> &selection);
// (min width, max width, min height, max height) in pixels of the crop rendered at
// RECOGNITION_RENDER_SCALE (boxes are in points), each a whole number of at least 1;
// a value that is no number, or a minimum above its maximum, drops every entry.
QList<FrameEntry> _filter_diagram_entries_by_pixel_size(const QList<FrameEntry> &entries,
                                                        const std::optional<QVariantList> &pixel_size_range);
// Set-up stones or a move; a converter's start hint without a move is no position.
bool _diagram_has_position(const QString &sgf);
// Entries whose stored diagram holds a position are dropped (one query on the caller's cursor).
QList<FrameEntry> _drop_entered_diagram_entries(Cursor &cursor, const SlotDbConfig &db_config,
                                                const QList<FrameEntry> &entries);

// A rendered page as 8-bit BGR: grey, RGBA and RGB images alike.
cv::Mat page_image_bgr(const QImage &image);
// Step 7 of cutting a page: the crops of the entries at 2 pixels per point.
QList<RecognitionItem> cut_recognition_items(const cv::Mat &page_bgr, int page, const QList<FrameEntry> &entries,
                                             const std::optional<qint64> &book_id);

// What extraction reads of the window: the stored links of a page, the boxes the window holds
// for the page it shows, the only-empty setting and the page renderer.
class RecognitionPageSource {
public:
    virtual ~RecognitionPageSource() = default;
    // The page's text lines; none when the source has no text layer to give.
    virtual QList<PrintedLine> printed_lines(int page_number) {
        (void)page_number;
        return {};
    }
    virtual std::optional<qint64> book_id() const = 0;
    // Stored links with all four box values, in position, variation, link id order.
    virtual QList<FrameEntry> stored_entries(int page_number) = 0;
    // The shown page's marked boxes, else its detected ones in points; nothing for other pages.
    virtual QList<QRectF> window_boxes(int page_number) = 0;
    virtual bool only_empty() const = 0;
    virtual QList<FrameEntry> drop_entered(const QList<FrameEntry> &entries) = 0;
    virtual cv::Mat render_bgr(int page_number, double scale) = 0;
};

enum class PageParity { All, Odd, Even };

// Pages ascending, frames in entry order; each page rendered once at 2 pixels per point, only when a
// frame survives, and once more for each finer scale its boards need (recognition_scale.h). A page
// turned askew is cut from its renders straightened, each frame around its board straightened.
QList<RecognitionItem> extract_recognition_diagrams(RecognitionPageSource &source, int start_page, int end_page,
                                                    const std::optional<QVariant> &diagram_selection = std::nullopt,
                                                    PageParity page_parity = PageParity::All,
                                                    const std::optional<QVariantList> &pixel_size_range = std::nullopt);

// Straightens the crops of scanned books by one consensus angle per page (items changed in place).
// A crop of a page straightened before cutting is straightened again from its crop as cut from the
// page as given when the page's turn lies within the maximum angle (one resampling, as on a page
// that was not turned), else from the straightened crop. A finer render the cut refused for a line
// fewer is read on a crop of a page turned beyond that angle, or one turned here, when the grid the
// recognisers read on it once straightened (its stones included) shows as many lines as the crop's.
void _deskew_recognition_diagrams(QList<RecognitionItem> &items, const QVariantMap &recognition_settings);

// The items on a task slot of the targets.
QList<RecognitionItem> items_on_task_slots(const QList<RecognitionItem> &items, const QList<TaskAnswerTarget> &targets);

} // namespace eklo::book
