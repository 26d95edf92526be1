// The book-31 OCR review and drafts over a small work folder: a proposal of two slots, its scan,
// and an agent that answers from a script.
#include "eklo_book/book_workflows/book31_translation.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::workflows;
using eklo::core::OrderedJson;

namespace {

// Empty text means f threw no eklo::core::Error, so comparing with "" checks that nothing was
// refused. Other exception types escape and fail the test.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    return {};
}

OrderedJson json(const QByteArray &text) { return eklo::core::parse_ordered_json(text); }

// The answers belong to the fixture and are reached by pointer, so a test can refill them between
// runs and the list must outlive the agent. The counter goes up once per construction, which tells
// how many agents were started.
class Scripted : public translator::EditorAgent {
public:
    explicit Scripted(QStringList *answers, int *made) : answers_(answers) { ++*made; }
    QString call(const QString &, const QString &data, const QString &) override {
        payloads << data;
        // The order of the calls decides which answer each one gets. takeFirst needs a non-empty
        // list, so a test must queue one answer for every call it expects.
        return answers_->takeFirst();
    }
    QStringList payloads;

private:
    QStringList *answers_;
};

class Book31 : public ::testing::Test {
protected:
    void SetUp() override {
        source = dir.filePath("source");
        pilot = dir.filePath("pilot");
        work = dir.filePath("work");
        QDir().mkpath(source + "/Book-9784818203556");
        QDir().mkpath(pilot);
        write(source + "/Book-9784818203556/p.jpg", "scan bytes");
        const QString sha = QCryptographicHash::hash("scan bytes", QCryptographicHash::Sha256).toHex();
        // Reading order 2 stands in frames and reading order 1 in unresolved_slots, so the review
        // has to merge both lists and sort them.
        write(pilot + "/page_0005.json",
              (R"({"pdf_page": 5, "jpg": "p.jpg", "jpg_sha256": ")" + sha + R"(", "page_template": "body_3x3",
                 "frames": [{"reading_order": 2, "row": 1, "column_from_right": 2, "grid_jpg_xyxy": [1, 2, 3, 4],
                             "text_jpg_xyxy": [1, 5, 3, 9], "japanese_ocr": "白 先\n\n\n\n黒 1 手", "ocr_error": null}],
                 "unresolved_slots": [{"reading_order": 1, "row": 1, "column_from_right": 1,
                                       "text_jpg_xyxy": null, "japanese_ocr": "", "ocr_error": null}],
                 "status": "unreviewed"})")
                  .toUtf8());
        // 白先 is the single usable English term: 黒 has two English forms, Black and black, and 手
        // has a Ukrainian one only.
        write(dir.filePath("thesaurus.json"),
              R"({"entries": [{"ja": "白先", "en": "White to play"}, {"ja": "黒", "en": "Black"},
                              {"ja": "黒", "en": "black"}, {"ja": "手", "uk": "хід"}]})");
        options.thesaurus = dir.filePath("thesaurus.json");
        options.make_agent = [this](const QString &) { return std::make_unique<Scripted>(&answers, &made); };
    }
    void write(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The review with every slot reviewed, slot 1 omitted.
    void review_all(const QString &second = "白先\n黒1手") {
        QFile f(book31_review_path(work, 5));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        OrderedJson r = json(f.readAll());
        f.close();
        // Position 6 is the list of slots; a member added before it in the review would make this
        // helper edit the wrong one.
        OrderedJson &list = r.members[6].second;
        list.items[0].set("reviewed", true);
        list.items[0].set("omit", true);
        list.items[1].set("reviewed", true);
        list.items[1].set("source_ja", second);
        // Indent 2 puts the slot fields at six spaces: two for slots, four for a slot, six for its
        // fields. The review test replaces text that includes this spacing.
        write(book31_review_path(work, 5), r.to_text(2));
    }
    static QString answer(const QString &text) {
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"translations", QJsonObject{{"slot:02", text}}}})
                                     .toJson(QJsonDocument::Compact));
    }

    QTemporaryDir dir;
    QString source, pilot, work;
    Book31RunOptions options;
    QStringList answers;
    int made = 0;
};

} // namespace

TEST(Book31Ocr, CleanUp) {
    struct Case {
        QString raw, clean;
    };
    // A space between two Japanese characters is dropped, as in 黒 先, but stays next to a Latin
    // letter or digit, as in 黒 A 白 1. Five line breaks shrink to two, and lines lose their outer
    // blanks. A plain space followed by an ideographic one stays.
    for (const Case &c : {Case{"黒 先  で\r\nす", "黒先で\nす"}, Case{"黒 A 白 1 。", "黒 A 白 1 。"},
                          Case{"一\n\n\n\n\n二", "一\n\n二"}, Case{"  行 \t\n\t 次  ", "行\n次"}, Case{"", ""},
                          Case{"ｶ ﾀ", "ｶﾀ"}, Case{"ア 　イ", "ア 　イ"}})
        EXPECT_EQ(normalize_ocr(c.raw), c.clean) << c.raw.toStdString();
}

TEST(Book31Ocr, AnswersAreCheckedWhole) {
    const QList<OrderedJson> units = {json(R"({"id": "slot:01", "source_ja": "第１２問 黒1"})"),
                                      json(R"({"id": "slot:02", "source_ja": "A1の 3"})")};
    struct Case {
        QString response, message;
    };
    // Slot 1 holds the numbers １２ and 1, slot 2 the number 3. The ASCII 12 is refused where the
    // source has full-width １２, so digits must keep the form they were written in. B7 passes for
    // A1 because digits attached to a Latin letter are not compared.
    for (const Case &c :
         {Case{"not json", "Translator returned invalid JSON"},
          Case{R"({"translations": {"slot:01": "x"}})", "Translator changed the set of OCR slot IDs"},
          Case{R"({"translations": {"slot:01": "x", "slot:02": "y", "slot:03": "z"}})",
               "Translator changed the set of OCR slot IDs"},
          Case{R"({"translations": {"slot:01": " ", "slot:02": "y 3"}})",
               "Translator returned an empty or invalid fragment"},
          Case{R"({"translations": {"slot:01": "Problem 12, Black 1", "slot:02": "at A1 3"}})",
               "Translator changed move or problem numbers in slot:01"},
          Case{R"({"translations": {"slot:01": "Problem １２, Black 1", "slot:02": "B7 at 3"}})", ""}}) {
        SCOPED_TRACE(c.response.toStdString());
        EXPECT_EQ(message_of([&] { parse_translation(c.response, units); }), c.message);
    }
    EXPECT_EQ(message_of([&] { translation_request(json("{}"), units, "ru", OrderedJson::make_array()); }),
              "Unsupported target language: ru");
}

TEST_F(Book31, ReviewsGateTheDraftsAndStaleDraftsAreArchived) {
    // The steps share one work folder, one answer list and one agent count, so their order
    // matters. This first run writes the review file and then stops at the gate, since no slot is
    // reviewed yet.
    options.prepare = options.translate = true;
    EXPECT_EQ(message_of([&] { run_book31(source, pilot, work, {5}, options); }),
              "Japanese OCR has unreviewed slots: slot:01, slot:02");
    QFile f(book31_review_path(work, 5));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const OrderedJson review = json(f.readAll());
    f.close();
    EXPECT_EQ(review.members[0].first, "book_id");
    EXPECT_EQ(review.value("slots").items[0].value("id").scalar.toString(), "slot:01");
    EXPECT_EQ(review.value("slots").items[0].value("grid_status").scalar.toString(), "unresolved");
    EXPECT_EQ(review.value("slots").items[1].value("source_ja").scalar.toString(), "白先\n\n黒 1 手");
    EXPECT_EQ(made, 0);

    // the checks of a review, in their order
    review_all();
    // The review read before the edits serves here, since review_all changes slot fields and not
    // the scan's name. The last step overwrites the file at this path.
    const QString scan = review_scan(source, review);
    struct Case {
        QByteArray from, to;
        QString message;
    };
    QFile rf(book31_review_path(work, 5));
    ASSERT_TRUE(rf.open(QIODevice::ReadOnly));
    const QByteArray reviewed = rf.readAll();
    rf.close();
    // Slot 1 has omit set to true, so the pattern with omit false hits slot 2 alone. Neither the
    // string "true" nor the number 1 counts as reviewed; it has to be the JSON value true.
    for (const Case &c :
         {Case{"\"reviewed\": true,\n      \"omit\": false", "\"reviewed\": \"true\",\n      \"omit\": false",
               "Japanese OCR has unreviewed slots: slot:02"},
          Case{"\"reviewed\": true,\n      \"omit\": false", "\"reviewed\": 1,\n      \"omit\": false",
               "Japanese OCR has unreviewed slots: slot:02"},
          Case{"\"source_ja\": \"白先\\n黒1手\"", "\"source_ja\": \"  \"",
               "Reviewed slots need Japanese text or omit=true: slot:02"},
          Case{"\"slot:02\"", "\"slot:03\"", "OCR review has missing, duplicate, or reordered slot IDs"},
          Case{"\"jpg\": \"p.jpg\"", "\"jpg\": \"../p.jpg\"",
               "The review's scan must be a file name in the scan folder: ../p.jpg"}}) {
        SCOPED_TRACE(c.message.toStdString());
        QByteArray changed = reviewed;
        // Without this check a change in the file's layout would make the replacement do nothing,
        // and the case would test an unchanged review.
        ASSERT_TRUE(changed.contains(c.from));
        changed.replace(c.from, c.to);
        EXPECT_EQ(message_of([&] {
                      const OrderedJson r = json(changed);
                      checked_source(r, review_scan(source, r));
                  }),
                  c.message);
    }

    // drafts in both languages; the thesaurus advises unambiguous terms only
    answers = {answer("White to play; Black 1"), answer("Хід білих; чорні 1")};
    QList<OrderedJson> rows = run_book31(source, pilot, work, {5}, options);
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(made, 1) << "one agent for the run";
    const OrderedJson en = json([&] {
        QFile d(book31_draft_path(work, 5, "en"));
        d.open(QIODevice::ReadOnly);
        return d.readAll();
    }());
    EXPECT_EQ(en.value("model").scalar.toString(), "Codex CLI default");
    EXPECT_EQ(en.value("units").items.size(), 1) << "the omitted slot is left out";
    // The line break inside 白先 does not hinder the match, and 黒 is left out because its two
    // English entries differ.
    EXPECT_EQ(
        QString::fromUtf8(matching_terms({json(R"({"source_ja": "白\n先 黒"})")}, "en", options.thesaurus).to_text(-1)),
        R"([{"ja":"白先","en":"White to play"}])");

    // an up-to-date page starts no agent; a revised source blocks until refreshed, then archives
    rows = run_book31(source, pilot, work, {5}, options);
    // The answer list is used up by now, so the run has to get by without asking the agent.
    EXPECT_TRUE(rows[0].value("existing").scalar.toBool());
    EXPECT_EQ(made, 1);
    review_all("白先\n黒1手です");
    options.languages = {"en"};
    EXPECT_EQ(message_of([&] { run_book31(source, pilot, work, {5}, options); }),
              "Page 5: reviewed Japanese source changed; archive the old en draft first");
    options.refresh = true;
    answers = {answer("Black 1 again")};
    run_book31(source, pilot, work, {5}, options);
    // chopped(5) takes off ".json". The archive name carries the first 12 characters of the source
    // digest stored in the old draft, so en, read before the source changed, gives the expected
    // name.
    const QString stem = book31_draft_path(work, 5, "en").chopped(5) + ".source_" +
                         en.value("source_sha256").scalar.toString().left(12);
    EXPECT_TRUE(QFile::exists(stem + ".json"));
    review_all("白先\n黒1手でした");
    answers = {answer("Black 1 once more")};
    run_book31(source, pilot, work, {5}, options);
    EXPECT_EQ(QDir(work).entryList({"*.source_*"}).size(), 2);

    // a changed scan refuses translation
    write(scan, "other bytes");
    // The bytes no longer match the digest in the proposal; refresh is still on and does not get
    // past this.
    EXPECT_EQ(message_of([&] { run_book31(source, pilot, work, {5}, options); }),
              "Page 5: JPG changed after OCR review");
    // The scan is still changed here, so this message shows that duplicate pages are refused
    // before the scan is looked at.
    EXPECT_EQ(message_of([&] { run_book31(source, pilot, work, {5, 5}, options); }), "Specify unique PDF page numbers");
}
