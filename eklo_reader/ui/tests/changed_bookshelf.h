#pragma once
// A writable copy of a bookshelf file changed by one SQL statement, for tests that need the sample
// bookshelf a little different.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

namespace eklo::reader::test_support {

// Copies source to copy (replacing nothing) and runs statement on the copy; a statement that fails
// or changes no row fails the test.
inline void copy_bookshelf_with(const QString &source, const QString &copy, const QString &statement) {
    ASSERT_TRUE(QFile::copy(source, copy));
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("change"));
        db.setDatabaseName(copy);
        EXPECT_TRUE(db.open());
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
        EXPECT_GT(query.numRowsAffected(), 0) << statement.toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("change"));
}

// Page 4 of the sample book with its whole board on the close-up's view too: one diagram and view
// linked twice on the page, and no problem.
inline QString page_four_links_one_view() {
    return QStringLiteral("UPDATE page_diagram_links SET n_var = 1 WHERE position_on_page = 1 "
                          "AND page_id = (SELECT p.page_id FROM book_pages p JOIN books b "
                          "ON b.book_id = p.book_id WHERE b.book_name = 'first_steps_in_go' "
                          "AND p.page_number = 4)");
}

} // namespace eklo::reader::test_support
