// Any text either raises the import's own errors or gives a tree whose positions, numbering,
// variants rows and SGF generation all run without a crash.
#include "eklo_core/errors.h"
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/input_problems/variants_tree_rows.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace eklo::problems::input;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    ProblemEditor editor(QVariantMap{});
    try {
        editor.import_sgf_full(text);
    } catch (const eklo::core::Error &) {
        return 0;
    }
    (void)build_variant_rows(editor.root_node.get(), editor.numbering(), 1);
    editor.set_mode("variations");
    editor.goto_end();
    editor.step_back();
    try {
        (void)editor.generate_sgf();
    } catch (const eklo::core::Error &) {
        // boards the writer refuses
    }
    return 0;
}
