#include "eklo_reader/pdf/pdf_open.h"

#include "eklo_core/errors.h"
#include "eklo_reader/pdf/tests/reader_pdf_fixtures.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace eklo::reader;
using eklo::book::PdfBackend;
using namespace eklo::reader::testing;
namespace fixtures = eklo::reader::testing;

namespace {

// Switches MuPDF off for the fallback renderer while it lives.
struct Backend {
    explicit Backend(PdfBackend b) { eklo::book::pdf_libraries().mupdf = b == PdfBackend::MuPDF; }
    ~Backend() { eklo::book::pdf_libraries().mupdf = true; }
};

QString error_of(const std::function<void()> &call) {
    try {
        call();
    } catch (const eklo::core::RuntimeError &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

class PdfOpenTest : public ::testing::TestWithParam<PdfBackend> {
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

} // namespace

TEST(PdfPasswords, CandidatesLeaveOutEmptyAndRepeatedEntries) {
    EXPECT_EQ(password_candidates(QString("own"), {"a", "", "own", "b", "a"}), (QStringList{"own", "a", "b"}));
    EXPECT_EQ(password_candidates(QString(""), {"a"}), QStringList{"a"});
    EXPECT_EQ(password_candidates(std::nullopt, {}), QStringList{});
    EXPECT_EQ(fallback_passwords(QJsonArray{"x", 3, "y"}), (QStringList{"x", "y"}));
    const QStringList defaults = fallback_passwords(QJsonValue());
    EXPECT_EQ(defaults.mid(defaults.size() - 2), (QStringList{"qTz7ybo-3", "=qR~ze|Hn"}));
}

TEST(PdfZoom, StepsStopAtTheirLimitsAndPagesAtTheBound) {
    double s = 1.0;
    for (int i = 0; i < 7; ++i) s = zoom_in(s);
    EXPECT_NEAR(s, 3.583, 0.001);
    EXPECT_EQ(zoom_in(s), 4.0);
    s = 1.0;
    for (int i = 0; i < 8; ++i) s = zoom_out(s);
    EXPECT_GT(s, 0.2);
    EXPECT_EQ(zoom_out(s), 0.2);
    EXPECT_EQ(zoom_out(0.2), 0.2);

    struct Case {
        int page, readable, total, index;
    } cases[] = {{12, 10, 20, 9}, {12, 0, 20, 11}, {99, 0, 20, 19}, {0, 10, 20, 0}, {25, 30, 20, 19}, {-4, 0, 20, 0}};
    for (const Case &c : cases) EXPECT_EQ(page_index_for(c.page, c.readable, c.total), c.index) << c.page;
}

TEST_P(PdfOpenTest, PasswordRows) {
    const Backend backend(GetParam());
    write_protected_pdf(path("locked.pdf"), "right");
    struct Case {
        const char *name;
        QStringList candidates;
        std::optional<QString> typed;
        int asks;                        // how often the dialog was shown
        std::optional<QString> accepted; // nothing: the open fails
    } cases[] = {
        {"stored right", {"right", "x"}, std::nullopt, 0, QString("right")},
        {"stored wrong, fallback right", {"wrong", "right"}, std::nullopt, 0, QString("right")},
        {"typed", {"wrong"}, QString("right"), 1, QString("right")},
        {"typed wrong", {"wrong"}, QString("nope"), 1, std::nullopt},
        {"cancelled", {}, std::nullopt, 1, std::nullopt},
        {"empty answer", {}, QString(""), 1, std::nullopt},
    };
    for (const Case &c : cases) {
        int asks = 0;
        const auto ask = [&]() -> std::optional<QString> {
            ++asks;
            return c.typed;
        };
        if (c.accepted) {
            const OpenedPdf opened = open_reader_pdf(path("locked.pdf"), GetParam(), c.candidates, ask);
            EXPECT_EQ(opened.password, c.accepted) << c.name;
            EXPECT_EQ(opened.doc->page_count(), 3) << c.name;
        } else {
            const QString error = error_of([&] { open_reader_pdf(path("locked.pdf"), GetParam(), c.candidates, ask); });
            EXPECT_EQ(error, "Failed to open PDF: password is missing or incorrect.") << c.name;
            EXPECT_FALSE(error.contains("wrong") || error.contains("nope")) << c.name;
        }
        EXPECT_EQ(asks, c.asks) << c.name;
    }
    // A document without a password opens without trying any and without asking.
    write_marked_pdf(path("open.pdf"), 2);
    const OpenedPdf plain = open_reader_pdf(path("open.pdf"), GetParam(), {"x"}, [] {
        ADD_FAILURE();
        return std::nullopt;
    });
    EXPECT_EQ(plain.doc->page_count(), 2);
    if (GetParam() == PdfBackend::MuPDF) EXPECT_FALSE(plain.password);
}

TEST_P(PdfOpenTest, MissingDamagedAndPagelessFilesAreRefused) {
    const Backend backend(GetParam());
    write_damaged_pdf(path("damaged.pdf"));
    write_pageless_pdf(path("empty.pdf"));
    for (const QString &name :
         {QStringLiteral("missing.pdf"), QStringLiteral("damaged.pdf"), QStringLiteral("empty.pdf")}) {
        const QString error = error_of([&] { open_reader_pdf(path(name), GetParam(), {}, {}); });
        EXPECT_FALSE(error.isEmpty()) << name.toStdString();
        EXPECT_TRUE(error.startsWith("Failed to open PDF")) << error.toStdString();
    }
}

TEST_P(PdfOpenTest, PointsLandAtTheirScaledPixels) {
    const Backend backend(GetParam());
    write_marked_pdf(path("marked.pdf"), 1);
    // A huge page at the largest zoom is rendered lower, within the pixel limits.
    write_marked_pdf(path("huge.pdf"), 1, QSizeF(3000, 4000));
    for (const auto &[name, asked] :
         {std::pair{QStringLiteral("marked.pdf"), 1.0}, std::pair{QStringLiteral("marked.pdf"), 2.7},
          std::pair{QStringLiteral("huge.pdf"), 4.0}}) {
        const OpenedPdf opened = open_reader_pdf(path(name), GetParam(), {}, {});
        const RenderedPage page = render_within_limits(*opened.doc, 0, asked);
        const QSizeF size = opened.doc->page_size(0);
        EXPECT_LE(double(page.image.width()) * page.image.height(), 12e6);
        EXPECT_LE(page.scale, asked);
        EXPECT_NEAR(page.image.width(), size.width() * page.scale, 1.0);
        const auto dark = [&](double x, double y) {
            return qGray(page.image.pixel(int(std::floor(x * page.scale)), int(std::floor(y * page.scale)))) < 80;
        };
        const double s = fixtures::MARK_SIZE;
        const double x = fixtures::MARK_X;
        const double y = fixtures::MARK_Y;
        // Inside the square, one pixel in from each corner; outside, one pixel beyond.
        const double in = 1.0 / page.scale + 0.5 / page.scale;
        EXPECT_TRUE(dark(x + in, y + in) && dark(x + s - in, y + s - in)) << name.toStdString() << " " << asked;
        EXPECT_FALSE(dark(x - in, y + s / 2) || dark(x + s + in, y + s / 2) || dark(x + s / 2, y - in) ||
                     dark(x + s / 2, y + s + in))
            << name.toStdString() << " " << asked;
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, PdfOpenTest, ::testing::Values(PdfBackend::MuPDF, PdfBackend::QtPdf),
                         [](const auto &info) { return eklo::book::pdf_backend_name(info.param).toStdString(); });
