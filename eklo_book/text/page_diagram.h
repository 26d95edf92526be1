#pragma once
// One diagram link of a page, as the book text tools and the reader's windows hand it around.
#include <QString>
#include <optional>

namespace eklo::book {

// One diagram link of a page.
struct PageDiagram {
    qint64 dia_id = 0; // 0: the link carries no diagram
    int n_var = 0;
    std::optional<QString> name;

    // "Dia 12 | var 2 – Answer 1"; "New diagram" for id 0.
    QString display_label() const;
    friend bool operator==(const PageDiagram &, const PageDiagram &) = default;
};

} // namespace eklo::book
