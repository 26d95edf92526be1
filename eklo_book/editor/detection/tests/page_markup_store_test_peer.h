#pragma once
// What tests reach of the markup store beyond its public face: the writes the main window's markup commands make.
#include "eklo_book/editor/detection/page_markup_store.h"

namespace eklo::book {

class PageMarkupStoreTestPeer {
public:
    explicit PageMarkupStoreTestPeer(PageMarkupStore &store) : w_(store) {}
    // A store made for one call lives to the end of the statement.
    explicit PageMarkupStoreTestPeer(PageMarkupStore &&store) : w_(store) {}

    void clear_existing_diagram_data() { w_._clear_existing_diagram_data(); }
    bool clear_page_diagrams(int page_number) { return w_._clear_page_diagrams(page_number); }
    std::pair<int, int> delete_diagram_markup_range(int start_page, int end_page) {
        return w_._delete_diagram_markup_range(start_page, end_page);
    }
    std::optional<bool> save_page_diagrams_replace(int page_number, const Boxes &diagrams) {
        return w_._save_page_diagrams_replace(page_number, diagrams);
    }

private:
    PageMarkupStore &w_;
};

} // namespace eklo::book
