// Text units planned with the built-in layout and drawn as the publisher draws them, judged by
// poppler and qpdf.
#include "eklo_book/layouts/content_measurement.h"
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_book/layouts/pdf/block_content_resolver.h"
#include "eklo_book/layouts/pdf/generic_pdf_backend.h"
#include "eklo_core/testing/pdf_readers.h"
#include "eklo_core/testing/pinned_fonts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::layouts;
using namespace eklo::book::layouts::pdf;

namespace {

QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// The book's text units published into `path` with the classic layout; the page plan's issues.
std::vector<LayoutIssue> publish(const std::vector<ContentUnit> &units, const QString &path) {
    // The layout id has to be the one fetched from the catalogue below.
    const BookPlan book{
        .id = "b",
        .layout_id = "classic_go_book",
        .chapters = {Chapter{.id = "c", .sections = {Section{.id = "s", .title = "Texts", .units = units}}}}};
    const LayoutDefinition definition = builtin_layout_catalog().get("classic_go_book");
    // Planning and drawing share this provider, so the text measured for the page breaks is the
    // text that gets printed.
    auto provider = std::make_shared<SourceContentProvider>();
    const LayoutPlan plan = measured_layout_engine().plan(book, definition, *provider);
    const LayoutBlockContentResolver resolver(book, provider);
    // The backend looks the resolver up in the context by this key; without it the pages would
    // show placeholders. Frames are off so that the content stands alone.
    const QVariantMap context{{"block_content_resolver", QVariant::fromValue(resolver.as_function())},
                              {"show_frames", false}};
    GenericPdfBackend().render(book, definition, plan, path, context);
    return plan.issues;
}

// Line breaks fall wherever the text wraps and a reader may place spaces differently, so both are
// removed before searching: "First text." becomes "Firsttext.". Expected strings must be written
// without spaces too.
QString flat(const QString &text) { return text.simplified().remove(u' '); }

} // namespace

TEST(PublishedText, EveryTextItemReachesThePage) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book.pdf");
    // Covers both forms of an item, a bare string and an object with a text, in two units of one
    // section.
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
        // Set up before publishing, since fonts are chosen while the book is planned and drawn,
        // and kept until the end of this round of the loop.
        const eklo::testing::PinnedFonts pinned(cjk);
        QTemporaryDir dir;
        const QString path = dir.filePath("book.pdf");
        // Three scripts in one unit make a single page draw on fonts for each of them.
        publish({ContentUnit{.id = "t",
                             .kind = ContentKind::TEXT,
                             .source = json(R"({"items": [{"text": "黑先活"}, {"text": "Чорні починають"},
                                                          {"text": "Black lives"}]})")}},
                path);
        EXPECT_TRUE(eklo::testing::passes_qpdf_check(path));
        EXPECT_TRUE(eklo::testing::passes_ghostscript(path));
        EXPECT_TRUE(eklo::testing::cjk_words_print(path, 1));
        const QString text = flat(eklo::testing::poppler_text(path));
        // Searching the extracted text also proves that the embedded subsets map their glyphs back
        // to the right characters.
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

// Forty texts given as objects with a title take the pages the same texts take as strings, give or
// take the lines of their titles, and every title is printed above its text.
TEST(PublishedText, ItemsGivenAsObjectsFillTheirPagesAndPrintTheirTitles) {
    QJsonArray strings, objects;
    // The texts are equal but for their number, so the two books differ in nothing but the titles.
    for (int n = 1; n <= 40; ++n) {
        const QString text = QStringLiteral("Lesson text %1: black plays first at the corner and white answers on the "
                                            "side; the group lives with two eyes after the exchange of stones.")
                                 .arg(n);
        strings.append(text);
        objects.append(QJsonObject{{"title", QStringLiteral("Title %1").arg(n)}, {"text", text}});
    }
    QTemporaryDir dir;
    // Publishes the items as one unit, checks the file with two outside tools and returns its page
    // count as poppler reports it.
    const auto pages = [&](const QJsonArray &items, const QString &name) {
        const QString path = dir.filePath(name);
        publish({ContentUnit{.id = "t", .kind = ContentKind::TEXT, .source = QJsonObject{{"items", items}}}}, path);
        EXPECT_TRUE(eklo::testing::passes_qpdf_check(path));
        EXPECT_TRUE(eklo::testing::passes_ghostscript(path));
        return eklo::testing::poppler_info(path, "Pages").toInt();
    };
    const int as_strings = pages(strings, "strings.pdf");
    const int as_objects = pages(objects, "objects.pdf");
    // A count that cannot be read turns into 0, and two zeros would satisfy the comparison below.
    EXPECT_GE(as_strings, 1);
    // One page more is the allowance for forty title lines; a larger difference would mean that
    // objects are measured differently from strings.
    EXPECT_LE(as_objects, as_strings + 1);
    const QString text = flat(eklo::testing::poppler_text(dir.filePath("objects.pdf")));
    // Both places of %1 take the same number, so each title must stand directly before its own
    // text. The colon ends the number, which keeps text 1 from matching text 10.
    for (int n = 1; n <= 40; ++n) EXPECT_TRUE(text.contains(QStringLiteral("Title%1Lessontext%1:").arg(n))) << n;
}
