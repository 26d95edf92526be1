#pragma once
// The caption test that tells a diagram heading line ("Диа. 5", "**Fig. 12**", "Рис. 3: Title",
// "Basic diagram") from prose. The built-in test follows the book editor's heading recognition;
// that module installs its own (install_heading_test) once it is linked in.
#include "eklo_book/styles/diagram_vocabulary.h"

#include <QString>
#include <memory>

namespace eklo::book::book_text_styles {

class HeadingTest {
public:
    virtual ~HeadingTest() = default;
    // The line is judged trimmed and without its paragraph prefix; `scope` (may be null) adds the
    // captions of a diagram profile.
    virtual bool is_heading(const QString &line, const CaptionScope *scope) const = 0;
};

class BuiltinHeadingTest : public HeadingTest {
public:
    bool is_heading(const QString &line, const CaptionScope *scope) const override;
};

// The installed test (the built-in one by default); a null pointer puts the built-in one back.
const HeadingTest &heading_test();
void install_heading_test(std::shared_ptr<const HeadingTest> test);

} // namespace eklo::book::book_text_styles
