#pragma once
// The windows of "Generate Text Markups", as the editor names them.
#include "eklo_book/editor/detection/markup_dialogs.h"
