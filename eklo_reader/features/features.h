#pragma once
// The reader window's feature objects.
#include "eklo_reader/features/bookmarks_manager.h"
#include "eklo_reader/features/navigation_manager.h"
#include "eklo_reader/features/search_manager.h"
#include "eklo_reader/features/text_reader_feature.h"
