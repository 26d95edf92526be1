#pragma once
// A diagram linked to a book page, as the reader's book sources hand it to the windows: the book
// tools' own record.
#include "eklo_book/text/page_diagram.h"

namespace eklo::reader {

using PageDiagram = eklo::book::PageDiagram;

} // namespace eklo::reader
