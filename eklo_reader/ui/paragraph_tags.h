#pragma once
// The "book_" paragraph tags of a style profile on a text area, and the "book_inline_" tags that
// keep emphasis inside a styled paragraph in that paragraph's font.
#include "eklo_reader/ui/layout/paragraph_style_profile.h"

namespace eklo::toolkit {
class TaggedText;
}

namespace eklo::reader {

// set_body: the area's own font and text colour become those of the Body style.
void configure_paragraph_tags(toolkit::TaggedText &text, const ParagraphStyleProfile &profile, bool set_body);

} // namespace eklo::reader
