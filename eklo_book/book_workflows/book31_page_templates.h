#pragma once
// The page layouts of the scanned Japanese problem book ("book 31"): for one page image, which of
// its few fixed layouts the page follows and where each diagram slot of that layout lies, from
// grid proposals that show a complete board. A slot without such a board stays unresolved and
// keeps the weaker proposals that touch it as evidence for a reviewer.
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace cv {
class Mat;
}

namespace eklo::book::workflows {

// One grid proposal of a page image. The recognition package's regions have passed its grid
// check, so they come with confidence 1; their source and skew are kept as evidence.
struct GridProposal {
    QRectF box;
    int rows = 0, columns = 0;
    double spacing = 0, confidence = 0;
    QVariantMap evidence;
    bool operator==(const GridProposal &) const = default;
};

struct TemplateSlot {
    int row = 0;               // 1 for the top row of boards; 0 for the lead slot
    int column_from_right = 0; // 1 for the rightmost column
    QRectF expected_box;
    std::optional<GridProposal> region; // the confirmed board; none: unresolved
    QList<GridProposal> weak_regions;
    bool lead = false;
};

struct TemplateMatch {
    QString name = QStringLiteral("unclassified");
    QList<TemplateSlot> slot_list; // reading order ("slots" is a keyword of Qt's object model)
    QList<GridProposal> rejected_regions;
    QStringList warnings;
    int confirmed() const;
};

// Fits the four measured layouts to a page's proposals.
TemplateMatch fit_page_template(const QList<GridProposal> &regions, double width, double height);

// Where a page's proposals and skew estimate come from (the recognition package by default).
struct TemplateDetectors {
    std::function<QList<GridProposal>(const cv::Mat &)> detect;
    std::function<std::pair<double, double>(const cv::Mat &)> skew; // (angle in degrees, confidence)
    static TemplateDetectors recognition();
};

// The layout of a page (`page_number` 1-based, none: no page range applies), and the skew angle
// that was corrected (0.0 when none).
std::pair<TemplateMatch, double>
detect_page_template(const cv::Mat &image, std::optional<int> page_number,
                     const TemplateDetectors &detectors = TemplateDetectors::recognition());

// The steps of the fitting.
class PageTemplateSteps {
    friend class PageTemplateStepsTestPeer;
    friend TemplateMatch fit_page_template(const QList<GridProposal> &, double, double);
    friend std::pair<TemplateMatch, double> detect_page_template(const cv::Mat &, std::optional<int>,
                                                                 const TemplateDetectors &);

    struct Family {
        QString name;
        int columns = 0, rows = 0; // rows 0: as many as found
    };
    static bool full_grid(const GridProposal &region, double width, double height);
    static std::optional<Family> layout_family(const QList<GridProposal> &full, double width, double height);
    static QList<double> clusters(QList<double> values, double tolerance);
    static double overlap(const QRectF &a, const QRectF &b);
    static TemplateMatch article_template(const QList<GridProposal> &regions, double width, double height);
    static TemplateMatch large_index_template(const QList<GridProposal> &regions, double width, double height);
};

} // namespace eklo::book::workflows
