// Every window of the problem-book widgets, opened as the book editor opens it, shown offscreen and
// closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_book/problem_book/widgets/create_booklet_dialog.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <QMainWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::problem_book;

// The source file is made here because the dialog's constructor opens it and throws when it
// cannot.
TEST(ProblemBookWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    QTemporaryDir dir;
    const QString source = dir.filePath("a6.pdf");
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    pdf_document *doc = pdf_create_document(ctx);
    pdf_obj *res = pdf_new_dict(ctx, doc, 1);
    fz_buffer *content = fz_new_buffer(ctx, 8);
    // 297.6 x 419.5 points are 105 x 148 mm, an A6 page. The content buffer stays empty, since
    // only the page size matters for format detection.
    pdf_obj *page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, 297.6f, 419.5f), 0, res, content);
    pdf_insert_page(ctx, doc, -1, page);
    pdf_drop_obj(ctx, page);
    pdf_drop_obj(ctx, res);
    fz_drop_buffer(ctx, content);
    pdf_save_document(ctx, doc, source.toUtf8().constData(), nullptr);
    pdf_drop_document(ctx, doc);
    fz_drop_context(ctx);

    QMainWindow parent;
    parent.show();
    eklo::toolkit::WindowOpeners openers;
    // The opener captures the parent and the path by reference, so both have to outlive the smoke
    // run, as does the temporary folder holding the PDF.
    openers.add("CreateBookletDialog", [&] { show_create_booklet_dialog(&parent, source); });
    eklo::toolkit::testing::smoke_test_windows(openers);
    const QString folders = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    // Looks at the widgets folder, one level above this test, and expects no window class there
    // without an opener. A new window therefore needs its own entry above.
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folders}), QStringList());
}
