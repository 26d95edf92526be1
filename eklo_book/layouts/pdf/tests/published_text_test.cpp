// Text units planned with the built-in layout and drawn as the publisher draws them, judged by
// poppler and qpdf.
#include "eklo_book/layouts/content_measurement.h"
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/layouts/pdf/block_content_resolver.h"
#include "eklo_book/layouts/pdf/generic_pdf_backend.h"
#include "eklo_core/testing/pdf_readers.h"
#include "eklo_core/testing/pinned_fonts.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using namespace eklo::book::layouts::pdf;

namespace {

QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// The book's text units published into `path` with the classic layout; the page plan's issues.
std::vector<LayoutIssue> publish(const std::vector<ContentUnit> &units, const QString &path) {
    const BookPlan book{
        .id = "b",
        .layout_id = "classic_go_book",
        .chapters = {Chapter{.id = "c", .sections = {Section{.id = "s", .title = "Texts", .units = units}}}}};
    const LayoutDefinition definition = builtin_layout_catalog().get("classic_go_book");
    auto provider = std::make_shared<SourceContentProvider>();
    const LayoutPlan plan = measured_layout_engine().plan(book, definition, *provider);
    const LayoutBlockContentResolver resolver(book, provider);
    const QVariantMap context{{"block_content_resolver", QVariant::fromValue(resolver.as_function())},
                              {"show_frames", false}};
    GenericPdfBackend().render(book, definition, plan, path, context);
    return plan.issues;
}

QString flat(const QString &text) { return text.simplified().remove(u' '); }

} // namespace

TEST(PublishedText, EveryTextItemReachesThePage) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    publish(
        {ContentUnit{
             .id = "t", .kind = ContentKind::TEXT, .source = json(R"({"items": ["First text.", "Second text."]})")},
         ContentUnit{.id = "m", .kind = ContentKind::TEXT, .source = json(R"({"items": [{"text": "Mapped text."}]})")}},
        path);
    EXPECT_TRUE(eklo::testing::passes_qpdf_check(path));
    const QString text = flat(eklo::testing::poppler_text(path));
    for (const char *sentence : {"Firsttext.", "Secondtext.", "Mappedtext."})
        EXPECT_TRUE(text.contains(sentence)) << sentence << " missing from: " << text.toStdString();
}

TEST(PublishedText, ChineseUkrainianAndLatinTextsPrintInEmbeddedSubsets) {
    for (const eklo::testing::CjkFont cjk : eklo::testing::CJK_FONTS) {
        SCOPED_TRACE(eklo::testing::cjk_font_name(cjk));
        const eklo::testing::PinnedFonts pinned(cjk);
        QTemporaryDir dir;
        const QString path = dir.filePath("book.pdf");
        publish({ContentUnit{.id = "t",
                             .kind = ContentKind::TEXT,
                             .source = json(R"({"items": [{"text": "黑先活"}, {"text": "Чорні починають"},
                                                          {"text": "Black lives"}]})")}},
                path);
        EXPECT_TRUE(eklo::testing::passes_qpdf_check(path));
        EXPECT_TRUE(eklo::testing::passes_ghostscript(path));
        EXPECT_TRUE(eklo::testing::cjk_words_print(path, 1));
        const QString text = flat(eklo::testing::poppler_text(path));
        for (const QString &expected :
             {QStringLiteral("黑先活"), QStringLiteral("Чорніпочинають"), QStringLiteral("Blacklives")})
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << " missing from: " << text.toStdString();
        const QList<eklo::testing::PdfFontRow> fonts = eklo::testing::poppler_fonts(path);
        EXPECT_TRUE(eklo::testing::embeds_cjk_font_form(fonts, cjk));
        for (const eklo::testing::PdfFontRow &font : fonts) {
            // The built-in Helvetica of the page numbers is the one font a reader brings itself.
            if (font.name == "Helvetica") continue;
            EXPECT_TRUE(font.embedded && font.subset) << font.name.toStdString() << " " << font.type.toStdString();
        }
    }
}
