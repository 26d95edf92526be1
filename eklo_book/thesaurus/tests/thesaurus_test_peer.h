#pragma once
// What tests reach of the thesaurus window beyond its public face: its save and its merge of cards.
#include "eklo_book/thesaurus/thesaurus.h"

namespace eklo::book::thesaurus {

class SixLanguageThesaurusDialogTestPeer {
public:
    explicit SixLanguageThesaurusDialogTestPeer(SixLanguageThesaurusDialog &window) : w_(window) {}

    bool merge_cards(const QList<qsizetype> &originals, const std::optional<QList<ThesaurusEntry>> &candidates = {}) {
        return w_._merge_cards(originals, candidates);
    }
    void save() { w_._save(); }

private:
    SixLanguageThesaurusDialog &w_;
};

} // namespace eklo::book::thesaurus
