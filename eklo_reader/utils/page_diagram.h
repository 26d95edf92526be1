#pragma once
// A diagram linked to a book page, as the reader's book sources hand it to the windows.
#include <QString>
#include <optional>

namespace eklo::reader {

struct PageDiagram {
    int dia_id = 0;
    int n_var = 0;
    std::optional<QString> name;

    // "Dia 12 | var 1 – name": "New diagram" for id 0, the variant part only when not 0, the
    // name part only when there is a name.
    QString display_label() const;

    friend bool operator==(const PageDiagram &, const PageDiagram &) = default;
};

} // namespace eklo::reader
