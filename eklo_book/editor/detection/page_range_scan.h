#pragma once
// The page-range scan: every page of a range shown, its boxes detected and stored (or the page
// emptied), with one look at the Cancel button per page. A press is seen when the next page
// begins: that page is still handled whole and the scan ends before the one after it.
#include "eklo_book/editor/detection/detection_types.h"

#include <QString>

#include <functional>
#include <optional>

namespace eklo::book {

struct PageRangeScanHost {
    // The bar and line for the page about to begin, then pending window events; true once the
    // user has asked to stop.
    std::function<bool(int index, int page)> progress;
    std::function<void(int page)> show_page; // becomes the window's page and is rendered
    std::function<Boxes(int page)> detect;   // the shown page's boxes, in reading order
    std::function<bool(int page)> has_markup;
    // True when committed; false or nothing when the store could not save the page (it logs why).
    std::function<std::optional<bool>(int page, const Boxes &boxes)> save;
    std::function<bool(int page)> clear;
    std::function<void()> pause; // between pages
};

struct PageRangeScanResult {
    int first = 0, last = 0;
    int handled = 0;
    int diagrams = 0;
    int pages_with_diagrams = 0;
    int unsaved = 0; // pages the store could not write
    bool stopped = false;
    QString title() const;
    QString message() const;
};

// Pages first..last (1-based, both within the book). Errors of showing or detecting a page leave
// the scan (the caller restores its page).
PageRangeScanResult run_page_range_scan(const PageRangeScanHost &host, int first, int last, bool replace_existing);

} // namespace eklo::book
