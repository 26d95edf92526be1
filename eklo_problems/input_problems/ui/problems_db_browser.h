#pragma once
// The unified problems browser as the problem editor reaches it. The browser's window library is
// built on this one, so it hands its services over at start-up (install_problem_editor_browser);
// without them "Open from Problems DB..." says the browser is not available.
#include "eklo_book/db/postgres_pool.h"

#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace eklo::problems::input {

// Called with the chosen problem's id and record.
using ProblemPick = std::function<void(qint64 problem_id, const QVariantMap &record)>;

struct ProblemsBrowserService {
    // Whether the widget is an open browser window.
    std::function<bool(QWidget *widget)> is_browser;
    // An open browser takes the editor's pick: its menu bar is rebuilt, it is shown, raised and
    // focused.
    std::function<void(QWidget *browser, ProblemPick pick)> take_request;
    // A new browser owned by `owner` over the database of `params`, whose books (the problem books
    // it makes and reads) are in `books_schema`, the profile's own schema (errors rise; none when the
    // user declined).
    std::function<QWidget *(QWidget *owner, const book::PostgresParams &params, const QString &books_schema,
                            ProblemPick pick)>
        open;
};

ProblemsBrowserService &problems_browser_service();

// The first open browser from `from` up through its owners to the top-most one, then through all
// of that one's descendants depth-first; none.
QWidget *find_open_problems_browser(QWidget *from);

} // namespace eklo::problems::input
