#pragma once
// A diagram a recognition batch could not read, with the reason it gave, for the result box.
#include <QString>

namespace eklo::book {

struct UnreadDiagram {
    QString name; // the diagram's name in the batch's log
    int page = 0;
    int position = 0; // its number on the page
    QString reason;
};

} // namespace eklo::book
