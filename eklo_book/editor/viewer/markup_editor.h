#pragma once
// The markup editor's dialogs other packages open: the answer board area dialog (an answer link's
// variation and board area).
#include "eklo_book/editor/detection/answer_board_area.h"
