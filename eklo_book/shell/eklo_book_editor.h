#pragma once
// The book editor's entry under one name: the launcher, the book selector and details, the book
// list, the settings store and window, and everything the editor package offers.
#include "eklo_book/editor/viewer/editor.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/shell/book_list.h"
#include "eklo_book/shell/book_selector.h"
#include "eklo_book/shell/launcher.h"
#include "eklo_book/shell/settings_window.h"
