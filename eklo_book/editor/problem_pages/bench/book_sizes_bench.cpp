// The sizes of the PDFs the suite writes, as counters: a ten-page problem book with a second
// language, the same book after five of its pages were redrawn (and the font objects it then holds),
// and a one-page layout proof. Each iteration writes them anew.
#include "eklo_book/editor/pdf/mupdf_handles.h"
#include "eklo_book/editor/problem_pages/page_redraw.h"
#include "eklo_book/editor/problem_pages/tests/card_rows.h"
#include "eklo_book/layouts/pdf/generic_pdf_backend.h"
#include "eklo_book/problem_book/problem_book_pdf.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace eklo::book;
using namespace eklo::book::problem_book;

// Two branches at the first move, the first of them marked Correct and three moves long.
const QString SGF = QStringLiteral("(;SZ[19]AB[cq][dq][eq]AW[cp][dp][ep][fq](;B[bp]C[Correct];W[bo];B[br])(;B[ar]))");

// A new QFileInfo for each call reads the size from disk again, so a file saved anew under the
// same path is not reported with its old size. A missing file counts as 0.
double kilobytes(const QString &path) { return double(QFileInfo(path).size()) / 1024.0; }

// Counts font descriptors rather than fonts: a composite font is a parent and a descendant font
// object sharing one descriptor, and would otherwise count twice.
int font_objects(const QString &path) {
    const auto doc = MuPdfDocument::open(path);
    fz_context *ctx = doc->handles().ctx;
    pdf_document *pdf = pdf_specifics(ctx, doc->handles().doc);
    int fonts = 0;
    // Object 0 heads the list of free objects and is never a real one, so the walk starts at 1.
    for (int num = 1; num < pdf_xref_len(ctx, pdf); ++num) {
        pdf_obj *object = pdf_load_object(ctx, pdf, num);
        fonts += pdf_name_eq(ctx, pdf_dict_get(ctx, object, PDF_NAME(Type)), PDF_NAME(FontDescriptor));
        // pdf_load_object hands over a reference that must be dropped for each object; the Type
        // entry read from it is only borrowed.
        pdf_drop_obj(ctx, object);
    }
    return fonts;
}

void BM_problem_book_sizes(benchmark::State &state) {
    std::vector<ProblemSnapshot> list(48);
    std::map<qint64, ProblemSnapshot> problems;
    for (int i = 0; i < 48; ++i) {
        // The same problem goes into the list, which the book is made from, and into the map,
        // where the redraw looks it up by id.
        ProblemSnapshot &p = list[size_t(i)];
        p.problem_id = i + 1;
        p.canonical_sgf = SGF;
        p.question = QStringLiteral("Black to play and live");
        // The second language brings in Cyrillic, and its explanation below Chinese too, so the
        // book needs glyphs of three scripts.
        p.secondary_question = QStringLiteral("Чорні грають і живуть");
        p.explanation = QStringLiteral("The hane at the edge makes two eyes.");
        p.secondary_explanation = QStringLiteral("Хане на краю дає два ока. 两只眼");
        problems.emplace(p.problem_id, p);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.pdf"));
    double book = 0, redrawn = 0;
    int pages = 0, fonts = 0;
    for (auto _ : state) {
        ProblemBookOptions options;
        options.title = QStringLiteral("Ten pages");
        options.secondary_language = QStringLiteral("uk");
        const PdfBuildResult built = generate_problem_book_pdf(list, options, path);
        pages = built.page_count;
        // Measured before the redraws, which save over the same path.
        book = kilobytes(path);
        // Five pages redrawn, each with the two first cards of its section.
        auto doc = MuPdfDocument::open(path);
        // Page numbers count from 1 while the drawing takes an index from 0, so page 3 is drawn at
        // index 2. Pages from the start of the solutions on get answer rows, the earlier ones
        // problem rows.
        for (int page = 3; page <= 7; ++page) {
            const auto rows = problem_pages::testing::card_rows(SGF, {1, 2}, page >= *built.solutions_start_page);
            problem_pages::draw_cards_over_page(*doc, page - 1, rows, problems, options);
            // Saving after each page puts the file through five saves, and the next page is drawn
            // on the document this one leaves in doc.
            _save_locally_redrawn_document(doc, path);
        }
        redrawn = kilobytes(path);
        fonts = font_objects(path);
    }
    // The counters hold the values of the last iteration, not a sum.
    state.counters["pages"] = pages;
    state.counters["book_kB"] = book;
    state.counters["after_five_redraws_kB"] = redrawn;
    state.counters["font_objects_after_redraws"] = fonts;
}
// One iteration is enough, since the sizes are what is wanted and not a steady time.
BENCHMARK(BM_problem_book_sizes)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_one_page_layout_proof_size(benchmark::State &state) {
    using namespace eklo::book::layouts;
    const auto definition = LayoutDefinition::from_mapping(QJsonDocument::fromJson(R"({"id": "L", "name": "L",
        "styles": {"body": {"size_pt": 9}, "h3": {"size_pt": 12}},
        "page_templates": [
          {"id": "free", "name": "F", "accepts": ["text"], "mode": "free",
           "blocks": [{"id": "title", "type": "heading", "options": {"rect_mm": [20, 20, 60, 12]}},
                      {"id": "body", "type": "text", "options": {"rect_mm": [20, 40, 60, 30]}}]}],
        "defaults": {"text": "free"}})")
                                                               .object());
    ContentUnit text{.id = "t", .kind = ContentKind::TEXT};
    const BookPlan book{.id = "book",
                        .layout_id = "L",
                        .chapters = {Chapter{.id = "c", .sections = {Section{.id = "s", .units = {text}}}}}};
    // The plan is written by hand, so its ids must agree with the rest: "L" is the layout, "free"
    // the page template and "t" the text unit.
    const LayoutPlan plan{
        .book_id = "book",
        .layout_id = "L",
        .pages = {PlannedPage{
            .number = 1, .template_id = "free", .mode = LayoutMode::FREE, .slices = {PageSlice{"t", 0, 1}}}}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("proof.pdf"));
    for (auto _ : state) layouts::pdf::GenericPdfBackend().render_proof(book, definition, plan, path);
    state.counters["proof_kB"] = kilobytes(path);
}
BENCHMARK(BM_one_page_layout_proof_size)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
