// Entity adapters over outside tables made in the test database: identifiers, column choice,
// snapshot values, checksums, repeated registration and the read-only reads.
#include "eklo_knowledge/adapters.h"
#include "eklo_knowledge/checksums.h"
#include "eklo_knowledge/tests/knowledge_fixture.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QCryptographicHash>

using namespace eklo;
using namespace eklo::knowledge;
using eklo::knowledge::testing::KnowledgeDb;

namespace {

// Gives the text of the std::exception that f throws. A call that throws nothing gives "<no
// error>", which equals no message expected here, so one comparison catches both a missing error
// and a wrong text.
QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no error>");
}

// Holds a second connection to the test database, apart from conn. The adapters read the outside
// tables through it while references are written in transactions on conn, so a test can tell
// whether a read left a transaction open on its own side.
class Adapters : public KnowledgeDb {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(KnowledgeDb::SetUp());
        outside = db.connect();
        book::Transaction t(*outside);
        // The quotes keep GAME_ID in upper case, where PostgreSQL would fold a bare name to lower
        // case. No test asks for the secret column, so it shows whether unasked columns stay
        // unread.
        outside->execute(R"(CREATE TABLE public.games_upper ("GAME_ID" integer PRIMARY KEY, result text,
                            komi numeric(4,1), game_date date, sgf bytea, played_at timestamp, secret text))");
        outside->execute("INSERT INTO public.games_upper VALUES (7, 'B+R', 6.5, '2024-05-01', 'abc', "
                         "'2024-05-01 10:20:30', 'never read')");
        outside->execute("CREATE TABLE public.half_board_fuseki (move_id integer PRIMARY KEY, parent_id integer, "
                         "move_coord text, n_games integer)");
        outside->execute("INSERT INTO public.half_board_fuseki VALUES (3, 0, 'pd', 12)");
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped early, so the pointer may still be null.
        if (outside) outside->close();
        KnowledgeDb::TearDown();
    }
    book::ConnectionPtr outside;
};

} // namespace

TEST(AdapterSpecs, IdentifiersThatAreNotPlainAreRefused) {
    struct Case {
        EntityAdapterSpec spec;
        QString message;
    };
    // Changes a copy of the valid GAME_SPEC in one field, so an error can only come from that
    // field.
    const auto with = [](const std::function<void(EntityAdapterSpec &)> &change) {
        EntityAdapterSpec spec = GAME_SPEC;
        change(spec);
        return spec;
    };
    const QList<Case> cases{
        {with([](auto &s) { s.schema_name = "public.x"; }), "Invalid PostgreSQL schema: \"public.x\""},
        {with([](auto &s) { s.schema_name = "pub\"lic"; }), "Invalid PostgreSQL schema: \"pub\"lic\""},
        {with([](auto &s) { s.table_name = "go games"; }), "Invalid PostgreSQL table: \"go games\""},
        {with([](auto &s) { s.id_column = "1id"; }), "Invalid PostgreSQL ID column: \"1id\""},
        {with([](auto &s) { s.preferred_columns << "sgf;drop"; }), "Invalid PostgreSQL column: \"sgf;drop\""},
    };
    // The connection is null in every case, so the refusal has to come from the constructor's own
    // check of the names, before a query. The message shows the name as given: pub"lic keeps its
    // inner quote unescaped.
    for (const Case &c : cases) EXPECT_EQ(message_of([&] { PostgreSQLEntityAdapter(nullptr, c.spec); }), c.message);
    EXPECT_EQ(message_of([] { tree_node_adapter(nullptr, "joseki2"); }), "Unsupported game tree type: joseki2");
    // The tree type is trimmed and lower-cased before it is used, and the entity type is that name
    // with _node added.
    EXPECT_EQ(tree_node_adapter(nullptr, " Half_Board_Fuseki ").spec().table_name, "half_board_fuseki");
    EXPECT_EQ(tree_node_adapter(nullptr, " Half_Board_Fuseki ").spec().entity_type, "half_board_fuseki_node");
    EXPECT_EQ(tree_node_adapter(nullptr, "JOSEKI").spec().table_name, "joseki");
    EXPECT_EQ(tree_node_adapter(nullptr, "fuseki", "trees", "fuseki_2024").spec().table_name, "fuseki_2024");
}

TEST_F(Adapters, TheIdColumnKeepsTheTablesSpellingAndOnlyPreferredColumnsAreRead) {
    const PostgreSQLEntityAdapter games = game_adapter(outside, "public", "games_upper");
    // The id column comes first, in the table's own spelling. The rest do not follow the table's
    // order, where result and komi stand before game_date.
    EXPECT_EQ(games.columns(), (QStringList{"GAME_ID", "game_date", "result", "komi", "sgf"}));
}

TEST_F(Adapters, SnapshotsHaveAGoldenChecksumAndRegisteringAgainUpdatesTheOneReference) {
    EntityAdapterSpec spec = GAME_SPEC;
    spec.table_name = "games_upper";
    spec.preferred_columns << "played_at";
    const PostgreSQLEntityAdapter games(outside, spec);
    ExternalReference first;
    {
        book::Transaction t(*conn);
        first = games.register_ref(*repo, "7");
    }
    // The keys sort by character code, so GAME_ID comes before the lower-case names. The decimal
    // and the dates are text, and the bytea is replaced by its digest and length: 'abc' is three
    // bytes, hence size 3.
    const QByteArray expected = QStringLiteral(
                                    R"({"GAME_ID":7,"game_date":"2024-05-01","komi":"6.5","played_at":)"
                                    R"("2024-05-01 10:20:30","result":"B+R","sgf":{"bytes_sha256":)"
                                    R"("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad","size":3}})")
                                    .toUtf8();
    EXPECT_EQ(sorted_compact_json(first.metadata), QString::fromUtf8(expected));
    // The hash is taken over the text written out above, not over the returned metadata, so the
    // checksum is tied to this exact JSON form.
    EXPECT_EQ(first.content_checksum,
              QString::fromLatin1(QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(first.database_name, db.name());
    EXPECT_EQ(first.table_name, "games_upper");
    EXPECT_EQ(first.entity_type, "game");
    EXPECT_FALSE(first.metadata.contains("secret"));

    ExternalReference again;
    {
        book::Transaction t(*conn);
        again = games.register_ref(*repo, "7");
    }
    EXPECT_EQ(again.external_ref_id, first.external_ref_id);
    EXPECT_EQ(again.content_checksum, first.content_checksum);
    {
        book::Transaction t(*outside);
        outside->execute("UPDATE public.games_upper SET result = 'W+3.5' WHERE \"GAME_ID\" = 7");
    }
    ExternalReference changed;
    {
        book::Transaction t(*conn);
        // The extra map ends up in metadata beside the row's own columns, and the row's new result
        // replaces the old one.
        changed = games.register_ref(*repo, "7", "", QVariantMap{{"note", "Ко"}, {"count", 2}});
    }
    EXPECT_EQ(changed.external_ref_id, first.external_ref_id);
    EXPECT_NE(changed.content_checksum, first.content_checksum);
    EXPECT_EQ(changed.metadata.value("result").toString(), "W+3.5");
    EXPECT_EQ(changed.metadata.value("note").toString(), "Ко");
    EXPECT_EQ(committed_count("knowledge_core.external_refs"), 1);

    EXPECT_EQ(message_of([&] { games.fetch("99"); }), "Unknown game: 99");
    EXPECT_EQ(message_of([&] { game_adapter(outside).columns(); }), "public.gogames has no 'game_id' column");
    // The two failed reads above, the unknown id and the missing column, must have ended their
    // transactions as well as the successful reads.
    EXPECT_FALSE(outside->in_transaction()) << "no read leaves a transaction open";
    EXPECT_EQ(tree_node_adapter(outside, "Half_Board_Fuseki").fetch("3"),
              (QJsonObject{{"move_id", 3}, {"parent_id", 0}, {"move_coord", "pd"}, {"n_games", 12}}));
}

TEST_F(Adapters, OutsideRowsAreReadInAReadOnlyTransaction) {
    {
        // A view whose column writes a row when it is read.
        book::Transaction t(*outside);
        outside->execute("CREATE TABLE public.read_log (n integer)");
        outside->execute("CREATE FUNCTION public.logged() RETURNS integer LANGUAGE sql VOLATILE AS "
                         "'INSERT INTO public.read_log VALUES (1) RETURNING n'");
        // Reading the result column runs logged(), which inserts a row. The view has a game_id of
        // 5, so fetch("5") gets as far as that column.
        outside->execute("CREATE VIEW public.sneaky AS SELECT 5 AS game_id, public.logged() AS result");
    }
    const PostgreSQLEntityAdapter sneaky = game_adapter(outside, "public", "sneaky");
    // PostgreSQL refuses the INSERT in a read-only transaction, so fetch throws instead of
    // returning the row.
    EXPECT_TRUE(message_of([&] { sneaky.fetch("5"); }).contains("read-only"))
        << message_of([&] { sneaky.fetch("5"); }).toStdString();
    EXPECT_EQ(committed_count("public.read_log"), 0);
}

TEST_F(Adapters, RegisterManyKeepsTheOrderOfTheIds) {
    {
        book::Transaction t(*outside);
        outside->execute("INSERT INTO public.half_board_fuseki VALUES (1, 0, 'dd', 2), (2, 1, 'qq', 1)");
    }
    const PostgreSQLEntityAdapter nodes = tree_node_adapter(outside, "half_board_fuseki");
    QList<ExternalReference> refs;
    {
        book::Transaction t(*conn);
        // The ids are not in numeric order: sorted by id, the first reference would be "1" and not
        // "3".
        refs = nodes.register_many(*repo, {"3", "1", "2"});
    }
    ASSERT_EQ(refs.size(), 3);
    EXPECT_EQ(refs[0].external_id, "3");
    EXPECT_EQ(refs[1].metadata.value("move_coord").toString(), "dd");
    EXPECT_EQ(refs[2].source_system, "game_trees");
    EXPECT_EQ(refs[2].entity_type, "half_board_fuseki_node");
}
