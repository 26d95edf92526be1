/*
 * Checks where recognised diagrams are saved and how their files are named. The folder comes from
 * the setting, else from the place of the PDF, else from the current directory, and the file name
 * is joined to it.
 */
#include "eklo_book/editor/slots/recognition_output.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace eklo::book;

TEST(RecognitionOutput, FolderOfABook) {
    // Without a setting the folder is made beside the PDF. The page is padded to three digits and
    // the diagram number to two.
    EXPECT_EQ(recognition_sgf_path(recognition_output_dir(std::nullopt, "/books/F/tesuji.pdf"), "7", 12, 3),
              "/books/F/Recognition_SGF/7-012-03.sgf");
    EXPECT_EQ(recognition_output_dir(QString("~/sgf"), "/books/F/tesuji.pdf"), QDir::homePath() + "/sgf");
    EXPECT_EQ(recognition_output_dir(QString("~"), ""), QDir::homePath());
    EXPECT_EQ(recognition_output_dir(QString("/out/x/"), "/books/F/tesuji.pdf"), "/out/x");
    // A setting of blanks alone counts as none.
    EXPECT_EQ(recognition_output_dir(QString("  "), ""), QDir::current().filePath("Recognition_SGF"));
    EXPECT_EQ(recognition_output_dir(std::nullopt, ""), QDir::current().filePath("Recognition_SGF"));
    EXPECT_EQ(recognition_output_dir_key(7), "recognition_output_dir_7");
}

TEST(RecognitionOutput, FileNamesStayInTheFolder) {
    struct Case {
        QString book;
        int page, index;
        QString name;
    };
    // The widths are minimums, so 1234 and 123 stay whole. Slashes, colons and tabs become
    // underscores, and blanks and dots at the ends go: "../../etc/x" turns into "_.._etc_x". If
    // nothing is left, "Book" takes its place.
    for (const Case &c : QList<Case>{{"7", 1, 1, "7-001-01.sgf"},
                                     {"12", 1234, 123, "12-1234-123.sgf"},
                                     {"../../etc/x", 2, 5, "_.._etc_x-002-05.sgf"},
                                     {" ..a:b\t. ", 2, 5, "a_b_-002-05.sgf"},
                                     {" . ", 2, 5, "Book-002-05.sgf"},
                                     {"", 2, 5, "Book-002-05.sgf"}})
        EXPECT_EQ(sgf_filename(c.book, c.page, c.index), c.name) << c.book.toStdString();
    // Both numbers start at 1, so either one being 0 or less is refused.
    for (const auto &[page, index] : {std::pair(0, 1), std::pair(1, 0), std::pair(-3, 2)}) {
        try {
            sgf_filename("7", page, index);
            ADD_FAILURE() << page << "/" << index;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_STREQ(e.what(), "SGF export requires a PDF page and a diagram number starting at 1");
        }
    }
}
