#pragma once
// The book editor program's headless command lines, beside its worker dispatch:
//
//   eklo_book_editor translate-book --book ID [--config FILE]
//       one automatic batch of the book (the Chinese job for a Chinese book, else the headless
//       job), its events printed as they come; Ctrl+C pauses after the request in flight. Exit
//       status 0 completed, 1 paused, 3 waiting for a quota (its retry time printed), 4 blocked.
//   eklo_book_editor chinese-book export|translate|report|apply [options]
//       the Chinese book's pipeline; the stage's result as JSON.
//   eklo_book_editor book31-pilot --pages N... [--source DIR] [--output DIR] [--no-ocr] [--force]
//   eklo_book_editor book31-pilot --audit-layouts | --refine-audit
//       the scanned Japanese book's inventory (unreviewed proposals) or its layout audits.
//   eklo_book_editor book31-translation --pages N... --prepare|--translate [--languages en uk] ...
//       its OCR reviews and, once every slot is reviewed, the Codex drafts (exit 2 on a refusal).
#include "eklo_book/editor/translator/translator_providers.h"

#include <QStringList>
#include <QTextStream>

namespace eklo::book::translator {

// The arguments after the program name.
bool is_headless_command(const QStringList &arguments);
// `hooks` go into every agent the command builds (tests give their loopback service's roots).
int run_headless_command(const QStringList &arguments, QTextStream &out, QTextStream &err,
                         const ProviderHooks &hooks = {});

} // namespace eklo::book::translator
