#pragma once
// The names the book editor package offers to other packages: the constants, the main window with
// the fallback bookshelf file, the self-closing notices, and the detection tools' markup windows.
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/pdf/constants.h"
#include "eklo_book/editor/viewer/book_diagram_viewer.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/diagram_viewer.h"
#include "eklo_book/editor/viewer/markup_dialogs.h"
#include "eklo_book/editor/viewer/markup_editor.h"
#include "eklo_book/editor/viewer/messagebox.h"
