// The DGR reader on files built as bytes: both forms, the corner trimming, and every refusal.
#include "dgr_bytes.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/dgr_reader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::problems::dgr {
namespace {

using testing::dgr_header;
using testing::DgrBuilder;

// Returns the refusal text, or a marker no refusal uses, so a damaged file that is accepted shows
// up as a plain string mismatch. Only ValueError is caught; another exception type leaves the
// helper and fails the calling test.
QString message_of(const QByteArray &bytes) {
    try {
        read_dgr_bytes(bytes, QStringLiteral("t.dgr"));
    } catch (const eklo::core::ValueError &e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

TEST(DgrReader, ReadsTheCurrentFormWithPaddedElementsAndAGapAfterTheHeader) {
    DgrBuilder b(3, 2);
    b.stone("aa", 'B', 1).stone("ba", 'W').character("ca", QChar(u'\u0416')).character("ab", QChar(u'\u00B1'));
    // Each pair is the element size in bytes and the gap between header and array. Sizes 8 and 12
    // pad each element beyond its 6 meaningful bytes, and all four layouts must give the same
    // cells.
    for (const auto &[size, gap] : {std::pair{6, 0}, {8, 0}, {6, 5}, {12, 33}}) {
        const DgrDiagram d = read_dgr_bytes(b.bytes(size, gap), "t.dgr");
        EXPECT_EQ(d.width, 3);
        EXPECT_EQ(d.height, 2);
        ASSERT_EQ(d.cells.size(), 6);
        // Cells lie in row-major order, so with width 3 the point ab is index 1 * 3 + 0 = 3 and
        // the untouched cb is index 5. The fields compared are number, kind, stone and character.
        EXPECT_EQ(d.cells[0], (DgrCell{1, 0, BLACK_STONE, QChar()}));
        EXPECT_EQ(d.cells[1], (DgrCell{0, 0, WHITE_STONE, QChar()}));
        EXPECT_EQ(d.cells[2].character, QChar(u'\u0416')) << "cp1251 byte 0xC6";
        EXPECT_EQ(d.cells[3].character, QChar(u'\u00B1'));
        EXPECT_TRUE(d.cells[5].empty());
    }
}

TEST(DgrReader, StoneBytesOtherThanOneAndTwoAndTheUndefinedCp1251ByteGiveNothing) {
    QByteArray bytes = dgr_header(DGR_CHECKCODE, 2, 1, 6);
    // The explicit length 6 is needed because the literals contain NUL bytes. In the second
    // element, 05 01 is the number low byte first (0x105), 07 the kind, FF a stone byte that means
    // none, and B3 the character; the last byte 09 has no effect on the cell.
    bytes.append(QByteArray("\x00\x00\x00\x03\x98\x00", 6));
    bytes.append(QByteArray("\x05\x01\x07\xff\xb3\x09", 6));
    const DgrDiagram d = read_dgr_bytes(bytes, "t.dgr");
    EXPECT_EQ(d.cells[0], (DgrCell{0, 0, NO_STONE, QChar()}));
    EXPECT_EQ(d.cells[1], (DgrCell{0x105, 7, NO_STONE, QChar(u'\u0456')}));
}

TEST(DgrReader, ReadsTheOlderFixedSizeForm) {
    DgrBuilder b(LEGACY_DGR_WIDTH, LEGACY_DGR_HEIGHT);
    // The older form has neither header nor stored size: its 48 x 75 = 3600 cells take two bytes
    // each, 7200 in all, and the length is what identifies it. A cell there holds either a stone
    // with its number or a character, and no kind.
    b.stone("aa", 'B', 12)
        .stone("ba", 'W', 3)
        .stone("ca", 'B')
        .character("da", QChar(u'A'))
        .character("ea", QChar(u'\u0491'));
    const QByteArray bytes = b.legacy_bytes();
    ASSERT_EQ(bytes.size(), LEGACY_DGR_SIZE);
    const DgrDiagram d = read_dgr_bytes(bytes, "old.dgr");
    EXPECT_EQ(d.width, 48);
    EXPECT_EQ(d.height, 75);
    EXPECT_EQ(d.cells[0], (DgrCell{12, 0, BLACK_STONE, QChar()}));
    EXPECT_EQ(d.cells[1], (DgrCell{3, 0, WHITE_STONE, QChar()}));
    EXPECT_EQ(d.cells[2], (DgrCell{0, 0, BLACK_STONE, QChar()}));
    EXPECT_EQ(d.cells[3], (DgrCell{0, 0, NO_STONE, QChar(u'A')}));
    EXPECT_EQ(d.cells[4].character, QChar(u'\u0491'));
    // Stone bits 2 mean no stone; a word whose code unit would be a lone surrogate holds no character.
    QByteArray odd = bytes;
    // Bytes 05 80 make the little-endian word 0x8005: the number 5 is in the low bits and the top
    // two bits are 2.
    odd[0] = char(0x05);
    odd[1] = char(0x80);
    // This word is 0xD900 + 767 = 0xDBFF, written low byte first. It replaces the numbered white
    // stone of the second cell, so the checks below would notice an old number 3 left behind.
    odd[2] = char((0xD900 + 767) & 0xFF);
    odd[3] = char(((0xD900 + 767) >> 8) & 0xFF);
    const DgrDiagram o = read_dgr_bytes(odd, "old.dgr");
    EXPECT_EQ(o.cells[0], (DgrCell{5, 0, NO_STONE, QChar()}));
    EXPECT_TRUE(o.cells[1].character.isNull());
    EXPECT_EQ(o.cells[1].number, 0);
}

TEST(DgrReader, RefusesDamagedFilesWithTheirMessages) {
    const QByteArray good = DgrBuilder(3, 3).bytes();
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *message;
    };
    // A 3 x 3 grid of 6-byte elements needs 54 bytes after the 16-byte header. The bad dimension
    // cases carry a full payload, so they can't be refused merely for missing data. The last two
    // cases guard the size arithmetic: 65536 * 65536 * 6 is a multiple of 2^32 and would wrap to 0
    // in 32 bits, and the product of three 0x7fffffff does not fit in 64 bits.
    const Case cases[] = {
        {"empty", QByteArray(), "DGR file is too short: t.dgr"},
        {"15 bytes", good.left(15), "DGR file is too short: t.dgr"},
        {"wrong code", dgr_header(0x12345678, 3, 3, 6) + QByteArray(54, '\0'), "Invalid DGR checkcode: t.dgr"},
        {"7201 bytes without code", QByteArray(7201, '\1'), "Invalid DGR checkcode: t.dgr"},
        {"zero width", dgr_header(DGR_CHECKCODE, 0, 3, 6) + QByteArray(54, '\0'), "Invalid DGR dimensions: t.dgr"},
        {"negative height", dgr_header(DGR_CHECKCODE, 3, -3, 6) + QByteArray(54, '\0'),
         "Invalid DGR dimensions: t.dgr"},
        {"element size 5", dgr_header(DGR_CHECKCODE, 3, 3, 5) + QByteArray(45, '\0'), "Invalid DGR dimensions: t.dgr"},
        {"negative element size", dgr_header(DGR_CHECKCODE, 3, 3, -6) + QByteArray(54, '\0'),
         "Invalid DGR dimensions: t.dgr"},
        {"truncated array", good.chopped(1), "Incomplete DGR element array: t.dgr"},
        {"header alone", good.left(16), "Incomplete DGR element array: t.dgr"},
        {"huge claim", dgr_header(DGR_CHECKCODE, 0x7fffffff, 0x7fffffff, 0x7fffffff) + QByteArray(64, '\0'),
         "Incomplete DGR element array: t.dgr"},
        {"claim just past the file", dgr_header(DGR_CHECKCODE, 65536, 65536, 6) + QByteArray(64, '\0'),
         "Incomplete DGR element array: t.dgr"},
    };
    for (const Case &c : cases) EXPECT_EQ(message_of(c.bytes), QString::fromUtf8(c.message)) << c.what;
    // The check code decides before the size: a 7200-byte file with it is the current form.
    QByteArray coded = dgr_header(DGR_CHECKCODE, 10, 10, 6);
    coded.append(QByteArray(LEGACY_DGR_SIZE - coded.size(), '\0'));
    // Width 10 proves the choice, since the older form would have given 48.
    EXPECT_EQ(read_dgr_bytes(coded, "t.dgr").width, 10);
}

TEST(DgrReader, ReadsFilesAndNamesThemInErrors) {
    QTemporaryDir dir;
    const QString good = testing::write_bytes(dir.path(), "12.dgr", DgrBuilder(2, 2).stone("bb", 'W').bytes());
    // The point bb in a grid 2 wide is index 1 * 2 + 1 = 3.
    EXPECT_EQ(read(good).cells[3].stone, WHITE_STONE);
    const QString bad = testing::write_bytes(dir.path(), "short.dgr", "abc");
    try {
        read(bad);
        // FAIL returns from the test at once, so the remaining checks don't run if the short file
        // is accepted.
        FAIL();
    } catch (const eklo::core::ValueError &e) {
        // The message holds the bare file name, not the path of the temporary directory.
        EXPECT_EQ(e.message(), "DGR file is too short: short.dgr");
    }
    EXPECT_THROW(read(dir.filePath("missing.dgr")), eklo::core::FileNotFoundError);
    EXPECT_THROW(read(dir.path()), eklo::core::ValueError);
    // The device never reaches an end of file, so a reader that simply read everything would not
    // return. It has to be refused as the directory above is, while a missing path has its own
    // exception type.
    EXPECT_THROW(read("/dev/zero"), eklo::core::ValueError);
    QFile big(dir.filePath("big.dgr"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Resizing extends the file to one byte past the limit without writing that much data. The
    // contents hold no check code, so the expected message also shows that the size is judged
    // first.
    ASSERT_TRUE(big.resize(MAX_DGR_FILE_SIZE + 1));
    big.close();
    try {
        read(big.fileName());
        FAIL();
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "DGR file is too large: big.dgr");
    }
}

TEST(DgrReader, CutsTheGridToTheBoardItsCornersMark) {
    DgrBuilder b(21, 21);
    // The letter sits on ss, the same cell as the bottom-right corner mark: a character on a
    // corner must not hide its kind.
    b.corners(19, 19).stone("dd", 'B', 1).character("ss", QChar(u'A'));
    const DgrDiagram d = read_dgr_bytes(b.bytes(), "t.dgr");
    EXPECT_EQ(d.width, 19);
    EXPECT_EQ(d.height, 19);
    // Indices now use the trimmed width: dd is 3 * 19 + 3, where the whole grid had 3 * 21 + 3.
    EXPECT_EQ(d.cells[3 * 19 + 3].number, 1);
    EXPECT_EQ(d.cells[18 * 19 + 18].character, QChar(u'A'));
    // Asked for the array as it is, the reader keeps the whole grid.
    const DgrDiagram whole = read_dgr_bytes(b.bytes(), "t.dgr", {.trim_to_board = false});
    EXPECT_EQ(whole, b.diagram());
}

// Trimming is all or nothing. Unless four consistent corners enclose a smaller board from aa and
// nothing lies outside it, the grid must come back equal to the input, so no content is lost.
TEST(DgrReader, LeavesTheGridWhenTheCornersDoNotMarkACleanSmallerBoard) {
    struct Case {
        const char *what;
        DgrBuilder grid;
    };
    auto base = [] { return DgrBuilder(6, 5); };
    std::vector<Case> cases;
    cases.push_back({"no corners", base()});
    cases.push_back({"corners of the whole grid", base().corners(6, 5)});
    // With width 1 the top-left and top-right corners both fall on aa, and a cell holds a single
    // kind; the last call settles it as top-left.
    cases.push_back({"a 1-wide board", base().corners(1, 3).kind("aa", 1)});
    cases.push_back({"a stone outside", base().corners(4, 4).stone("ee", 'B')});
    cases.push_back({"a character outside", base().corners(4, 4).character("fa", QChar(u'x'))});
    cases.push_back({"a number outside", [] {
                         DgrBuilder g(6, 5);
                         g.corners(4, 4);
                         return g;
                     }()});
    // This completes the case pushed last, so it has to stay directly after that push. The point
    // fe is the last cell of the 6 x 5 grid, well outside the 4 x 4 corners.
    cases.back().grid.stone("fe", 'B', 3);
    cases.push_back({"a second top-left", base().corners(4, 4).kind("ce", 1)});
    cases.push_back({"a bottom-right off the rectangle", base().corners(4, 4).kind("dd", 0).kind("cd", 4)});
    // Kinds 1 to 4 are top-left, top-right, bottom-left and bottom-right. Here they form a proper
    // 4 x 4 rectangle, but one that starts in the second column.
    cases.push_back({"not anchored at the top-left", base().kind("ba", 1).kind("ea", 2).kind("bd", 3).kind("ed", 4)});
    for (const Case &c : cases) {
        const DgrDiagram &grid = c.grid.diagram();
        EXPECT_EQ(normalize_dgr_grid(grid), grid) << c.what;
    }
    // A NUL character counts as empty; the cut keeps row-major order.
    DgrBuilder ok(6, 5);
    ok.corners(4, 3).stone("cb", 'W').character("fe", QChar(0));
    const DgrDiagram cut = normalize_dgr_grid(ok.diagram().width, ok.diagram().height, ok.diagram().cells);
    EXPECT_EQ(cut.width, 4);
    EXPECT_EQ(cut.height, 3);
    // The stone at cb moves from index 1 * 6 + 2 = 8 to 1 * 4 + 2 = 6.
    EXPECT_EQ(cut.cells[1 * 4 + 2].stone, WHITE_STONE);
    // A cell list that does not fit the size comes back unchanged.
    EXPECT_EQ(normalize_dgr_grid(6, 5, {}).cells.size(), 0);
}

TEST(DgrReader, Cp1251RoundTripsAndDecodesTheMarkGlyphs) {
    for (int b = 0; b < 256; ++b) {
        const QChar c = decode_cp1251(quint8(b));
        // Byte 0x98 has no character in cp1251. It decodes to a null character, which can't lead
        // back to 0x98, so it is left out of the round trip.
        if (b == 0x98) {
            EXPECT_TRUE(c.isNull());
            continue;
        }
        EXPECT_EQ(encode_cp1251(c), b);
    }
    EXPECT_EQ(decode_cp1251(0xB0), QChar(u'°'));
    EXPECT_EQ(decode_cp1251(0xB1), QChar(u'±'));
    // This glyph and the next are the labels that normalise_mark_labels turns into MA and CR, so a
    // wrong decoding here would lose those marks.
    EXPECT_EQ(decode_cp1251(0xB3), QChar(u'і'));
    EXPECT_EQ(decode_cp1251(0xB4), QChar(u'ґ'));
}

} // namespace
} // namespace eklo::problems::dgr

namespace eklo::problems::dgr {
namespace {

using testing::dgr_header;

// The fault is finer than the message: an element size of 5 is reported as invalid dimensions in
// the text, yet carries ElementSize here.
TEST(DgrReader, NamesTheFaultOfEveryRefusalAndCanReadShortElementsAsAnEmptyGrid) {
    // A 2 x 2 grid of 6-byte elements needs 24 bytes. The 64-byte payloads rule out a shortage,
    // and the 14 bytes of the last case are ten too few.
    const struct {
        QByteArray bytes;
        DgrFault fault;
    } cases[] = {
        {QByteArray(15, '\0'), DgrFault::TooShort},
        {QByteArray(7201, '\0'), DgrFault::Checkcode},
        {dgr_header(DGR_CHECKCODE, 2, 2, 0) + QByteArray(64, '\0'), DgrFault::ElementSize},
        {dgr_header(DGR_CHECKCODE, 2, 2, 5) + QByteArray(64, '\0'), DgrFault::ElementSize},
        {dgr_header(DGR_CHECKCODE, 0, 2, 6) + QByteArray(64, '\0'), DgrFault::Dimensions},
        {dgr_header(DGR_CHECKCODE, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF), DgrFault::Dimensions},
        {dgr_header(DGR_CHECKCODE, 2, 2, 6) + QByteArray(14, '\0'), DgrFault::ElementArray},
    };
    for (const auto &c : cases) {
        try {
            read_dgr_bytes(c.bytes, "x.dgr");
            // Unlike FAIL, this records the failure and lets the loop go on to the other cases.
            ADD_FAILURE() << "accepted";
        } catch (const DgrFormatError &e) {
            EXPECT_EQ(e.fault(), c.fault) << e.what();
        }
    }
    // The 3 x 2 elements of 5 bytes fill exactly 30 bytes. They are ones rather than zeros, so six
    // default cells show that the payload was not decoded.
    const auto empty = read_dgr_bytes(dgr_header(DGR_CHECKCODE, 3, 2, 5) + QByteArray(30, '\1'), "x.dgr",
                                      {.short_elements_as_empty = true});
    EXPECT_EQ(empty.width, 3);
    EXPECT_EQ(empty.height, 2);
    EXPECT_EQ(empty.cells, QList<DgrCell>(6));
}

} // namespace
} // namespace eklo::problems::dgr
