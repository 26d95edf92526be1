#pragma once
// The paragraph styles of a book as its bookshelf file stores them: the bookshelf's style store
// read through a connection of its own, and the store's test for diagram links drawn as text.
#include "eklo_reader/ui/layout/paragraph_style_profile.h"

#include <QVariantMap>

namespace eklo::reader {

class StoredParagraphStyleSource : public ParagraphStyleSource {
public:
    // The defaults when the file has no styles table or no row for the book; a stored profile
    // that fails its check raises, and the page load shows that error.
    ParagraphStyleProfile load_for_book(const QString &bookshelf_path, int book_id) const override;
    // line: a laid-out line, whose diagram links show as "[🔲 n]" before their labels.
    bool inline_links_as_text(const ParagraphStyleProfile &profile, const QString &line) const override;
};

} // namespace eklo::reader
