#pragma once
// The older generator's writer into the legacy capitalised tables of a bookshelf file (SQLite):
// diagrams go into Book_Dias and onto the page slots that the editor's page scan made in
// Book_Pages_Dias (their Dia_ID and N_Var set). Pages without slots are reported, never invented.
#include "eklo_book/db/connection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <utility>

namespace eklo::book {

// 1 up to 4 diagrams, 2 up to 20, 4 up to 50, 5 above.
int calculate_optimal_diagrams_per_page(int total);

struct AddSgfsResult {
    int added = 0;
    QList<std::pair<QString, QString>> errors; // SGF path, message
};

// The i-th file goes to page start_page + (i + start_position) / per_page, onto the page's
// ((i + start_position) % per_page)-th slot in N_Position order (slot id order in files without
// N_Position). A page without that slot gives the error "Страница {page} не найдена в
// Book_Pages_Dias. Используйте 'Scan Book' в редакторе."; each file is written under a savepoint, so
// a failing file leaves nothing behind, and the files that went through are committed.
// FileNotFoundError "Database not found: {path}" for a missing file; ValueError for a per-page
// count below 1.
AddSgfsResult add_sgfs_to_book(const QStringList &sgf_paths, qint64 book_id, int start_page, int start_position,
                               const QString &db_path, int diagrams_per_page = 1);

// A problem of the ZEV-1 input, annotated and ready to be saved.
struct Zev1Task {
    int task_num = 0;
    QString dia_name;
    QString sgf_content;
    QString output_path;
    QStringList answers;
};

// A free slot as a slot sequence hands it out.
struct PageSlot {
    int page = 0;
    qint64 page_dia_id = 0;
    QVariant position;
};

class BookDatabaseManager {
    // The SGF import stores its diagrams through the manager's steps.
    friend AddSgfsResult add_sgfs_to_book(const QStringList &sgf_paths, qint64 book_id, int start_page,
                                          int start_position, const QString &db_path, int diagrams_per_page);
    friend class BookDatabaseManagerTestPeer;

public:
    explicit BookDatabaseManager(QString db_path) : db_path_(std::move(db_path)) {}
    const QString &db_path() const { return db_path_; }

    // One diagram per task: linked (N_Var 0) to the next question slot from question_start_page and
    // (N_Var k) to the next answer slot from answer_start_page for its k-th answer; Num_Dias of the
    // touched pages recounted. All or nothing; false with the reason in last_error() on any failure,
    // a slot that both sequences would hand out included.
    bool save_zev1_tasks(qint64 book_id, const QList<Zev1Task> &tasks, int question_start_page, int answer_start_page,
                         int board_width = 19, int board_height = 19);

    // The problems (number -> SGF text) in blocks of two over a question page and an answer page
    // from start_page: the first page's slots get (A, 0), (B, 0), the second's (A, 1), (A, 2), (B, 1),
    // (B, 2). Pages without a page row or slots are skipped with a warning; all or nothing.
    bool save_problems_to_database(qint64 book_id, const std::map<int, QString> &problems, int start_page = 1,
                                   const QString &book_name = {});

    // Why the last save returned false (empty after a success).
    const QString &last_error() const { return last_error_; }
    // The pages the last block-scheme save passed over (no page row or no slots), ascending.
    const QList<int> &last_skipped_pages() const { return skipped_pages_; }

private:
    // Relinks the book's slots from start_page (page, then slot id order) to the problems, two at a
    // time as in the block scheme. Runs on the caller's connection; the caller commits.
    static void _create_page_links_new_scheme(Connection &connection, qint64 book_id,
                                              const QList<std::pair<int, qint64>> &diagrams, int start_page);

    // The first SZ: (n, n) or (w, h); (19, 19) without one.
    static std::pair<int, int> _extract_board_size(const QString &sgf);
    // Without the markers "@Q", "@C1", "@TV1", "@C2" and "@TV2", trimmed.
    static QString _clean_db_comment(const QString &comment);

    // A function handing out the next free slot of the book from start_page on; RuntimeError
    // "No slots defined for Book_ID={book}, N_Page={page}" at a page without slots.
    static std::function<PageSlot()> _make_slot_fetcher(Connection &connection, qint64 book_id, int start_page,
                                                        const QString &slot_kind);
    static qint64 _save_single_diagram(Connection &connection, qint64 book_id, const QString &name, const QString &sgf,
                                       int width, int height);
    static void _ensure_page_exists(Connection &connection, qint64 book_id, int page);
    static void _update_page_diagram_count(Connection &connection, qint64 book_id, int page);
    static void _assign_slot(Connection &connection, qint64 slot_id, qint64 dia_id, int variant);

    // Opens the file and checks the four tables and the book; the reason of a refusal is logged with
    // `tag` and kept in last_error_.
    ConnectionPtr open_checked(qint64 book_id, const QString &tag);

    QString db_path_;
    QString last_error_;
    QList<int> skipped_pages_;
};

} // namespace eklo::book
