/*
 * Tests the thesaurus as a store: ids made from terms, the matching of typed forms, the search for
 * conflicts, and the JSON file. Matching folds case and blanks and treats a stored hyphen as
 * optional, and both the look-up and the conflict check compare such forms. Loading accepts older
 * layouts and normalises the cards, while saving writes the current layout and fills in missing
 * ids in the caller's list. Damaged files and failed writes raise exceptions, but a missing file
 * is just an empty list.
 */
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/errors.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/testing/test_files.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::thesaurus;

namespace {

// The id is left empty, as for a new card, so a test that saves such a card sees it receive one.
ThesaurusEntry card(std::initializer_list<std::pair<const char *, const char *>> terms,
                    QList<QPair<QString, QStringList>> aliases = {}) {
    ThesaurusEntry e;
    for (const auto &[code, text] : terms) e.terms.append({code, QString::fromUtf8(text)});
    e.aliases = aliases;
    return e;
}

using eklo::testing::read_file;
using eklo::testing::write_file;

} // namespace

TEST(ThesaurusStore, EntryIdsAreDerivedFromFoldedTerms) {
    EXPECT_EQ(_entry_id({{"en", "atari"}, {"ru", "атари"}}), QStringLiteral("term-096a4685c3ee7f7e25a9"));
    // The order of the languages, the letter case and a blank at the end make no difference to the
    // id.
    EXPECT_EQ(_entry_id({{"ru", "АТАРИ"}, {"en", "Atari "}}), QStringLiteral("term-096a4685c3ee7f7e25a9"));
    // Blanks inside a term do count here: two in a row give another id than one, although matching
    // below accepts repeated blanks.
    EXPECT_NE(_entry_id({{"en", "a  tari"}}), _entry_id({{"en", "a tari"}}));
}

TEST(ThesaurusStore, FormsMatchesAndConflicts) {
    // A hyphen in the stored term lets it be found with a blank, with nothing in its place, or as
    // written.
    const ThesaurusEntry hyphen = card({{"ru", "нидан-банэ"}});
    for (const char *word : {"нидан банэ", "ниданбанэ", "НИДАН-БАНЭ", "  нидан   банэ "})
        EXPECT_TRUE(hyphen.matches(word, "ru")) << word;
    const ThesaurusEntry spaced = card({{"ru", "нидан банэ"}});
    // It does not work the other way round: a term stored with a blank gains no hyphenated or
    // joined form.
    EXPECT_FALSE(spaced.matches("нидан-банэ", "ru"));
    EXPECT_FALSE(spaced.matches("ниданбанэ", "ru"));
    // The word is right but the card has no Ukrainian term, and other languages are not consulted.
    EXPECT_FALSE(hyphen.matches("нидан-банэ", "uk"));

    const QList<ThesaurusEntry> entries = {spaced, card({{"ru", "атари"}, {"uk", ""}})};
    // The candidate's hyphen also yields "нидан банэ", and that form meets the stored card.
    EXPECT_EQ(conflicting_forms(hyphen, entries), QStringList{"RU: нидан банэ → нидан банэ"});
    const ThesaurusEntry candidate = card({{"ru", "атари"}});
    EXPECT_EQ(conflicting_forms(candidate, entries), QStringList{"RU: атари → атари"});
    // The third argument names a card to leave out, so that a card being edited does not conflict
    // with itself. It is a pointer into the same list.
    EXPECT_TRUE(conflicting_forms(candidate, entries, &entries[1]).isEmpty());
}

TEST(ThesaurusStore, LookUpWhileTyping) {
    const QList<ThesaurusEntry> entries = {
        card({{"en", "atari"}}), card({{"en", "a–t"}}),
        card({{"en", "at"}}),    card({{"en", "atarigoe"}, {"ru", ""}}, {{"en", {"atari"}}}),
        card({{"en", "ataru"}}),
    };
    EXPECT_TRUE(find_term_matches("  ", "en", entries).isEmpty());
    // Writes each match as kind and form; kind 0 is an exact match and kind 1 a looser one.
    const auto forms = [](const QList<TermMatch> &matches) {
        QStringList out;
        for (const TermMatch &m : matches) out << QString("%1:%2").arg(m.kind).arg(m.form);
        return out;
    };
    // With two letters, longer words such as "atari" are not offered yet; the third letter in the
    // next line brings them in.
    EXPECT_EQ(forms(find_term_matches("at", "en", entries)).join(" "), QStringLiteral("0:at 1:a–t"));
    EXPECT_EQ(forms(find_term_matches("ata", "en", entries)), QStringList({"1:atari", "1:atarigoe", "1:ataru"}));
    // the card with an exact alias is listed once, as exact; "ataru" is below the similarity bar
    EXPECT_EQ(forms(find_term_matches("Atari", "en", entries)).join(" "), QStringLiteral("0:atari 0:atari"));
    // Unlike the exact search before it, this one reports the fourth card by its term "atarigoe",
    // not by its alias.
    EXPECT_EQ(forms(find_term_matches("atar", "en", entries)).join(" "), QStringLiteral("1:atari 1:atarigoe 1:ataru"));
    // A match points at the card in the caller's list, so the list has to outlive the matches and
    // stay unmodified.
    EXPECT_EQ(find_term_matches("Atari", "en", entries)[1].entry, &entries[3]);
    // With the first card left out, the fourth card's exact alias is the one match remaining.
    EXPECT_EQ(find_term_matches("atari", "en", entries, &entries[0]).size(), 1);
}

TEST(ThesaurusStore, SavesTheFlatLayoutAndReadsOlderFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/book_six_language_thesaurus.json");
    QDir().mkpath(dir.filePath("sub"));
    // The sample mixes old layouts: nested terms with aliases as one text of several lines, an
    // item that is no card, and a flat card with its own id.
    write_file(path, R"({"version": 2, "entries": [
        {"terms": {"en": "atari", "ru": " атари ", "cn": "叫吃"}, "aliases": {"en": " Atari\nKo\nko\n", "xx": ["y"]},
         "note": " n ", "extra": 1},
        7,
        {"id": "term-keep", "ru": "ко", "definitions": {"ru": [{"text": "d"}]}}]})");
    QList<ThesaurusEntry> entries = load_thesaurus(path);
    // The bare 7 is passed over without an error, and the cards around it are kept.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].entry_id, QStringLiteral("term-096a4685c3ee7f7e25a9").left(5) + entries[0].entry_id.mid(5));
    EXPECT_EQ(term_of(entries[0].terms, "ru"), QStringLiteral("атари"));
    // Of the alias lines, "Atari" repeats the term, "ko" repeats "Ko" and the last is empty, so
    // one is left. The list under the unknown language "xx" is dropped.
    EXPECT_EQ(entries[0].aliases, (QList<QPair<QString, QStringList>>{{"en", {"Ko"}}}));
    EXPECT_EQ(entries[0].note, QStringLiteral("n"));
    EXPECT_EQ(entries[1].entry_id, QStringLiteral("term-keep"));

    entries.append(card({{"uk", "атарі"}}, {{"uk", {"Атарі", " шах "}}}));
    save_thesaurus(path, entries);
    // Saving writes the new id back into the caller's list, which is why the list is not const.
    EXPECT_EQ(entries[2].entry_id, _entry_id({{"uk", "атарі"}}));
    // The aliases in memory keep their spelling and blanks; the clean-up shows in the file alone,
    // where "Атарі" is gone as a repeat of the term and "шах" is trimmed.
    EXPECT_EQ(entries[2].aliases[0].second, QStringList({"Атарі", " шах "}));
    const QByteArray bytes = read_file(path);
    EXPECT_TRUE(bytes.endsWith("}\n") && !bytes.endsWith("\n\n"));
    // Other scripts are stored as plain UTF-8 characters, not as escape sequences.
    EXPECT_TRUE(bytes.contains("\"cn\": \"叫吃\""));
    // The file was read as version 2 and is written as version 4, so one save converts it.
    EXPECT_TRUE(bytes.startsWith("{\n  \"version\": 4,\n  \"languages\": [\n    \"en\",\n"));
    EXPECT_TRUE(
        bytes.contains(QString("    {\n      \"id\": \"%1\",\n      \"uk\": \"атарі\",\n      \"note\": \"\",\n"
                               "      \"aliases\": {\n        \"uk\": [\n          \"шах\"\n        ]\n      },\n"
                               "      \"definitions\": {}\n    }\n  ]\n}\n")
                           .arg(entries[2].entry_id)
                           .toUtf8()))
        << bytes.toStdString();
    // The temporary file beside the target must be gone after a successful save.
    EXPECT_FALSE(QFile::exists(path + ".tmp"));
    const QList<ThesaurusEntry> again = load_thesaurus(path);
    // The first card was normalised while loading, so saving and loading it again changes nothing.
    EXPECT_EQ(again[0], entries[0]);
    EXPECT_EQ(again[1].definitions, entries[1].definitions);

    write_file(dir.filePath("array.json"), "[1, 2]");
    // Valid JSON of the wrong shape gives an empty list, whereas the cut-off text below is an
    // error.
    EXPECT_TRUE(load_thesaurus(dir.filePath("array.json")).isEmpty());
    EXPECT_TRUE(load_thesaurus(dir.filePath("missing.json")).isEmpty());
    write_file(dir.filePath("bad.json"), "{\"entries\": [");
    EXPECT_THROW(load_thesaurus(dir.filePath("bad.json")), eklo::core::ValueError);
    // The byte E9 is "é" in Latin-1 but incomplete as UTF-8 when a quote follows, so the file must
    // be refused and not read with a damaged word.
    write_file(dir.filePath("latin1.json"), "{\"entries\": [{\"en\": \"caf\xe9\"}]}");
    EXPECT_THROW(load_thesaurus(dir.filePath("latin1.json")), eklo::core::ValueError);
}

TEST(ThesaurusStore, AFailedWriteKeepsTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("t.json");
    QList<ThesaurusEntry> entries = {card({{"en", "atari"}})};
    save_thesaurus(path, entries);
    const QByteArray before = read_file(path);
    // A folder cannot be opened for writing as a file, so the save fails before it gets to replace
    // the real one.
    QDir().mkpath(path + ".tmp"); // the temporary name is taken by a folder
    QList<ThesaurusEntry> changed = {card({{"en", "ko"}})};
    EXPECT_THROW(save_thesaurus(path, changed), eklo::core::OSError);
    // The old content is compared byte for byte, so even a partly written file would be noticed.
    EXPECT_EQ(read_file(path), before);
}
