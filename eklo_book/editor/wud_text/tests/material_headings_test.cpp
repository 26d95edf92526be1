/*
 * Checks how a page's title line is recognized, put in front of the page text and remembered in
 * the page's cache file. TitlePage paints its title only into the rendered image, not into its
 * text dictionary, so nothing but reading the picture can find it. Fixture serves such pages
 * through the callbacks of a MaterialOwner, keeps the cache files in a temporary folder and counts
 * the pages opened. Tests that store a title beforehand expect no page to be opened. Tests that
 * need a real reading are skipped without Tesseract data and raise a shared time limit while they
 * run.
 */
#include "eklo_book/editor/wud_text/material_headings.h"

#include "eklo_book/editor/profiles/caption_ocr.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QJsonArray>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::material_headings;

namespace {

QString u(const char *text) { return QString::fromUtf8(text); }

// A 420 x 595 page: a title drawn as a picture above body lines of 10-point text at `body_top`.
class TitlePage : public wud_text::ExtractionPage {
public:
    // Top of the first body line, in page points. The title's baseline is fixed at y = 40, so this
    // value decides how much room there is for a title above the text.
    double body_top = 60;
    QString title = u("Задача 12");
    // Mutable because render() is const. A count of 0 proves that a decision was made from the
    // text dictionary alone, without drawing the page.
    mutable int renders = 0;

    int number() const override { return 3; }
    QSizeF size() const override { return {420, 595}; }
    // With the default body_top the three body lines start at y = 60, 74 and 88, each 12 high. The
    // title is not among the blocks.
    std::optional<PdfPageDict> dict() const override {
        PdfPageDict d{420, 595, {}};
        for (int k = 0; k < 3; ++k) {
            const QRectF box(40, body_top + 14 * k, 340, 12);
            PdfTextSpan span{u("Черные начинают и выигрывают здесь"), "Serif", 10, 0, box, {}};
            d.blocks << PdfTextBlock{box, {PdfTextLine{box, {span}}}};
        }
        // A larger line of text inside a frame: left out of the body.
        const QRectF in_frame(60, 300, 200, 20);
        // This line is 30 points against 10 for the body, so counting it would distort what the
        // body looks like. The box 0, 290, 300, 330 cached in the image reading test covers its
        // rectangle.
        d.blocks << PdfTextBlock{
            in_frame, {PdfTextLine{in_frame, {{u("Подпись внутри рамки диаграммы"), "Serif", 30, 0, in_frame, {}}}}}};
        return d;
    }
    QString plain_text() const override { return {}; }
    // The image size comes from the clip alone, so the caller has to pass a real rectangle.
    // Scaling before translating maps a page point to (point - clip corner) * scale: at scale 2
    // with a clip starting at y = 20, the title's baseline at 40 lands on pixel row 40.
    QImage render(double scale, const QRectF &clip) const override {
        ++renders;
        QImage image(int(clip.width() * scale), int(clip.height() * scale), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(-clip.topLeft());
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(16);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QPointF(40, 40), title);
        return image;
    }
    QList<QRectF> pictures() const override { return {}; }
};

// Builds a material profile with one template per layout, all with H2 headings and empty import
// options. `pages` maps page numbers, written as strings, to their layouts, and a page left out of
// it has no layout.
QJsonObject profile(const QJsonObject &pages) {
    QJsonObject templates;
    for (const char *layout : {"description", "tasks", "examples", "game"}) {
        const QString relations = QString::fromLatin1(layout) == "tasks"      ? "task_answers"
                                  : QString::fromLatin1(layout) == "examples" ? "position_variants"
                                                                              : "independent";
        templates[layout] = QJsonObject{
            {"relations", relations}, {"heading_style", "H2"}, {"import_options", QJsonObject{}}};
    }
    return {{"templates", templates}, {"pages", pages}};
}

// An owner over one profile whose pages' titles come from `titles` (counted) instead of a PDF.
struct Fixture {
    // Each fixture has its own folder, so a title cached in one case cannot reach the next. The
    // folder goes away with the fixture.
    QTemporaryDir dir;
    QJsonObject material = profile({{"3", QJsonObject{{"layout", "tasks"}}},
                                    {"4", QJsonObject{{"layout", "description"}}},
                                    {"5", QJsonObject{{"layout", "examples"}}}});
    // While this is unset, the page's own layout chooses the template. Once set, the range's
    // layout takes over for its pages.
    std::optional<ActiveRange> active;
    int opened = 0;
    QString title = u("Задача 12");

    QString cache(int page) const { return dir.filePath(QStringLiteral("pages/%1.json").arg(page)); }
    void write_cache(int page, const QByteArray &json) const { eklo::core::write_file_atomic(cache(page), json); }

    // The callbacks hold `this` and read the fixture when they are called. The fixture therefore
    // has to outlive the owner, and later changes to `material`, `active` or `title` show through
    // an owner made earlier.
    MaterialOwner owner() {
        MaterialOwner o;
        o.material_profile = [this] { return material; };
        o.active_range = [this] { return active; };
        o.page_cache_path = [this](int page) { return cache(page); };
        o.open_page = [this](int) -> std::unique_ptr<wud_text::ExtractionPage> {
            ++opened;
            auto page = std::make_unique<TitlePage>();
            page->title = title;
            return page;
        };
        return o;
    }
};

// An empty folder path is how the lookup reports that there is no language data.
bool has_tesseract() { return !caption_ocr::tesseract_data_folder().isEmpty(); }

} // namespace

TEST(MaterialHeadings, TitleAndPlayerWords) {
    // A title needs one of the known words and then a whole number: the bare word, another form of
    // the word and "12a" are refused, while "Задача12" passes without a space. A player word needs
    // its colon, with or without a space before it.
    const struct {
        const char *text;
        bool title, player;
    } cases[] = {
        {"Задача 12", true, false},
        {"задача №12", true, false},
        {"Задача. 7 (трудная)", true, false},
        {"Пример из практики: 3", true, false},
        {"Класична партія 2", true, false},
        {"Classical game 5", true, false},
        {"Задача12", true, false},
        {"Задача", false, false},
        {"Задачами 12", false, false},
        {"Задача 12a", false, false},
        {"Модель 4", true, false},
        {"Белые: Петров", false, true},
        {"чёрные : Иванов", false, true},
        {"Black:Smith", false, true},
        {"Белые Петров", false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TITLE().match(u(c.text)).hasMatch(), c.title) << c.text;
        EXPECT_EQ(PLAYER().match(u(c.text)).hasMatch(), c.player) << c.text;
    }
}

TEST(MaterialHeadings, BlocksOfChosenPages) {
    const QJsonObject tasks = QJsonObject{{"layout", "tasks"}};
    const QJsonObject all = profile(
        {{"3", tasks}, {"4", tasks}, {"5", tasks}, {"8", tasks}, {"9", QJsonObject{{"layout", "examples"}}}});
    // Input order and repeats do not matter: 5, 3, 4, 4, 8 becomes the run 3 to 5 and the single
    // page 8. The gap splits the blocks although the layout is the same.
    EXPECT_EQ(page_blocks(all, {5, 3, 4, 4, 8}), (QList<Block>{{"tasks", 3, 5}, {"tasks", 8, 8}}));
    // Pages 8 and 9 are neighbours, but a change of layout starts a new block too.
    EXPECT_EQ(page_blocks(all, {8, 9}), (QList<Block>{{"tasks", 8, 8}, {"examples", 9, 9}}));
    EXPECT_EQ(page_blocks(all, {}), QList<Block>());
    try {
        // Page 3 has a layout and page 6 has none, and that one page makes the whole call throw.
        // ADD_FAILURE is reached only when nothing was thrown.
        page_blocks(all, {3, 6});
        ADD_FAILURE() << "a page without a layout was queued";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), u("Assign a layout to page 6 first."));
    }
}

TEST(MaterialHeadings, PreparedPagesFromACachedTitle) {
    // The H2 "## 12" is replaced because "12" is a part of "Задача 12", while "## Ход" is not and
    // stays below the new heading. In the last case the line is cut before each player word, and
    // the asterisks opening the bold text move down with their word.
    struct Case {
        const char *name;
        int page;
        const char *text, *prepared;
        bool reads;
    } cases[] = {
        {"a task page without its title", 3, "\nЧерные начинают.", "## Задача 12\nЧерные начинают.", true},
        {"an H2 holding only the number is replaced", 3, "## 12\nЧерные начинают.", "## Задача 12\nЧерные начинают.",
         true},
        {"an H2 that is no part of the title stays", 3, "## Ход\nЧерные начинают.",
         "## Задача 12\n## Ход\nЧерные начинают.", true},
        {"a first line with a title is not read", 3, "**Задача 7**\nтекст", "**Задача 7**\nтекст", false},
        {"a description page is never read", 4, "Просто текст", "Просто текст", false},
        {"a page without a layout is unchanged", 9, "Белые: А Черные: Б", "Белые: А Черные: Б", false},
        {"player fields start their own lines", 5, "Задача 1\nПартия 1 Белые: Петров **Черные: Иванов",
         "Задача 1\nПартия 1\nБелые: Петров\n**Черные: Иванов", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The title is stored for every case, even where it must not be used. Text that comes back
        // without it shows that the layout or the first line decided, not the lack of a title.
        f.write_cache(c.page, R"({"boxes": [], "material_heading": "Задача 12", "material_heading_version": 2})");
        EXPECT_EQ(prepare(f.owner(), u(c.text), c.page), u(c.prepared));
        EXPECT_EQ(f.opened, 0) << "a cached title is never read again";
    }
}

TEST(MaterialHeadings, ActiveRangeTemplatesAndBoundaries) {
    Fixture f;
    // Qt's JSON objects are values, so toObject() gives a copy. Each changed level has to be put
    // back into its parent, or the edit would be lost.
    f.material["templates"] = [&] {
        QJsonObject t = f.material["templates"].toObject();
        QJsonObject examples = t["examples"].toObject();
        // Only this template gets H3, so "###" in the result proves which template was applied.
        // Page 3 itself is laid out as tasks.
        examples["heading_style"] = "H3";
        examples["import_options"] = QJsonObject{{"keep_game_info_lines", false}};
        t["examples"] = examples;
        return t;
    }();
    f.write_cache(3, R"({"material_heading": "Модель 2", "material_heading_version": 2})");
    f.active = ActiveRange{"examples", 3, 3};
    // "Белые: А" also stays on its line, because the examples template now has
    // keep_game_info_lines switched off.
    EXPECT_EQ(prepare(f.owner(), u("Текст Белые: А"), 3), u("### Модель 2\nТекст Белые: А"))
        << "the active block's template wins over the page's own layout";
    const MaterialOwner owner = f.owner();
    EXPECT_FALSE(keep_boundary(owner, 3, u("Белые: А"), u("Черные: Б"))) << "game lines not kept in this template";
    f.active.reset();
    const MaterialOwner plain = f.owner();
    // A boundary is kept when the line on either side of it holds a player word, even inside bold
    // marks. Page 9 has no layout, so not even two player lines keep theirs.
    const struct {
        int page;
        const char *previous, *current;
        bool keep;
    } cases[] = {
        {3, "Ход 5", "**Белые:** Петров", true},
        {3, "Белые: Петров", "и продолжение", true},
        {3, "Ход 5", "и продолжение", false},
        {9, "Белые: Петров", "Черные: Иванов", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keep_boundary(plain, c.page, u(c.previous), u(c.current)), c.keep) << c.current;
}

TEST(MaterialHeadings, TitleReadWithoutTesseractIsNotCached) {
    Fixture f;
    const QByteArray stored = R"({"boxes": [[1, 2, 3, 4]], "text": "x"})";
    f.write_cache(3, stored);
    QTemporaryDir empty;
    // Points the lookup at a folder without language data, so that no reading can take place even
    // on a machine where Tesseract is installed.
    qputenv("EKLO_TESSDATA", empty.path().toUtf8());
    EXPECT_EQ(cached_heading(f.owner(), 3), QString());
    // The variable belongs to the whole process, so it is set only around the call above.
    qunsetenv("EKLO_TESSDATA");
    EXPECT_EQ(eklo::core::read_file_bytes(f.cache(3)), stored)
        << "a page read while Tesseract is missing is read later";
}

TEST(MaterialHeadings, TitleReadFromThePageImageOnceAndCached) {
    if (!has_tesseract()) GTEST_SKIP() << "no Tesseract Russian data";
    // The function returns a reference to a shared setting. The new value would last into later
    // tests, which is why it is put back to 15000 at the end.
    title_time_limit_ms() = 600000; // what is read matters here, not the limit
    Fixture f;
    f.write_cache(3, R"({"text": "Черные начинают.", "boxes": [[0, 290, 300, 330]]})");
    EXPECT_EQ(prepare(f.owner(), u("Черные начинают."), 3), u("## Задача 12\nЧерные начинают."));
    EXPECT_EQ(f.opened, 1);
    EXPECT_EQ(prepare(f.owner(), u("Черные начинают."), 3), u("## Задача 12\nЧерные начинают."));
    EXPECT_EQ(f.opened, 1) << "read once, then from the cache file";
    EXPECT_EQ(eklo::core::read_file_bytes(f.cache(3)),
              QByteArray(R"({"text":"Черные начинают.","boxes":[[0,290,300,330]],"material_heading":"Задача 12",)"
                         R"("material_heading_version":2})"))
        << "members kept in their order, non-ASCII as it is";

    // A band that reads as no title is cached empty, and never read again.
    Fixture other;
    // These words carry no number, so they cannot match the title pattern even when they are read
    // perfectly.
    other.title = u("Глава первая");
    other.write_cache(3, "{}");
    EXPECT_EQ(cached_heading(other.owner(), 3), QString());
    EXPECT_EQ(cached_heading(other.owner(), 3), QString());
    // The first call opens the page and stores an empty title. The second finds that stored
    // answer, so an empty title counts as known.
    EXPECT_EQ(other.opened, 1);
    title_time_limit_ms() = 15000;
}

TEST(MaterialHeadings, TitleBandOnlyBetweenTheTopMarginAndAFifthOfThePage) {
    if (!has_tesseract()) GTEST_SKIP() << "no Tesseract Russian data";
    title_time_limit_ms() = 600000;
    for (const double top : {12.0, 131.0}) {
        TitlePage page;
        page.body_top = top;
        // The optional holds an empty string, which means a finished decision that there is no
        // title; an unset optional would be a different answer. With the body starting at 12 or
        // 131 this is settled before anything is rendered.
        EXPECT_EQ(recognize(page, {}), std::optional<QString>(QString())) << top;
        EXPECT_EQ(page.renders, 0) << top;
    }
    TitlePage page;
    // One point higher than the refused 131, so the two values together pin down the lower limit
    // of the band.
    page.body_top = 130;
    EXPECT_EQ(recognize(page, {}), std::optional<QString>(u("Задача 12")));
    title_time_limit_ms() = 15000;
}
